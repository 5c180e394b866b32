/*
 * Converts typed text to nanoseconds or hundredths of a degree Celsius, and converts those values
 * back to text. Both parsers trim the text and move one position through it: the time parser loops
 * over number and unit fragments and sums them in 64 bits, while the temperature parser reads one
 * number as an exact 128-bit decimal. Time parsing also records the units it met, and WrittenUnits
 * merges them with the display choice. ToText and ShownUnit both go through WrittenUnits, so they
 * agree on the smallest unit. Bad input raises an exception that quotes the offending text. The
 * accepted decimal separator follows FormatSettings() at the time of the call.
 */
#include "camera/params/ZorvikTime.h"

#include <cmath>
#include <limits>

#include "camera/driver/ZorvikExceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SZorvikTimeNumberFail, "Time value \"%s\" is not a valid number");
RESOURCE_STRING(SZorvikTimeUnitsFail, "Time units \"%s\" is not a recognised unit of time");
RESOURCE_STRING(SZorvikTimeOverflow, "Time fragment \"%g %s\" caused the total time to overflow");
RESOURCE_STRING(SZorvikTemperatureNumberFail, "Temperature value \"%s\" is not a valid number");
RESOURCE_STRING(SZorvikTemperatureUnitsFail, "Temperature units \"%s\" is not a recognised unit of temperature");
RESOURCE_STRING(SZorvikHours, "%d hr");
RESOURCE_STRING(SZorvikMinutes, "%d min");
RESOURCE_STRING(SZorvikSeconds, "%d sec");
RESOURCE_STRING(SZorvikMilliSeconds, "%d ms");
RESOURCE_STRING(SZorvikMicroSeconds, "%d \u00B5s");
RESOURCE_STRING(SZorvikNanoSeconds, "%d ns");
// The fraction formats take two arguments, the number of decimals for the "*" and then the value,
// so ToText must pass them in that order. Nanoseconds need no such format because nothing remains
// below them.
RESOURCE_STRING(SZorvikHoursF, "%1.*f hr");
RESOURCE_STRING(SZorvikMinutesF, "%1.*f min");
RESOURCE_STRING(SZorvikSecondsF, "%1.*f sec");
RESOURCE_STRING(SZorvikMilliSecondsF, "%1.*f ms");
RESOURCE_STRING(SZorvikMicroSecondsF, "%1.*f \u00B5s");
RESOURCE_STRING(SZorvikTimePieces, "%s  %s");
RESOURCE_STRING(SZorvikCelsius, "%1.2f \u00B0C");
RESOURCE_STRING(SZorvikFahrenheit, "%1.2f \u00B0F");
RESOURCE_STRING(SZorvikKelvin, "%1.2f K");

// Longer numbers are refused rather than converted.
constexpr std::size_t MaxNumberLength = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Moves the caller's position, which may end at s.size(); callers must check it before reading
// s[i].
void SkipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
}

// A decimal separator: the point, or the separator of the settings in force.
bool IsSeparator(char c) { return c == '.' || c == FormatSettings().DecimalSeparator; }

// The micro sign (U+00B5) and the degree sign (U+00B0) in UTF-8.
constexpr std::string_view MicroSign = "\xC2\xB5";
constexpr std::string_view DegreeSign = "\xC2\xB0";

// The run of letters from i (ASCII letters and the micro sign).
std::string_view LetterRun(std::string_view s, std::size_t& i) {
    // The micro sign takes two bytes, so it is matched as a pair and skipped whole. When no letter
    // stands at i, the run is empty and i does not move.
    std::size_t start = i;
    while (i < s.size()) {
        if (IsAsciiLetter(s[i]))
            ++i;
        else if (s.substr(i, MicroSign.size()) == MicroSign)
            i += MicroSign.size();
        else
            break;
    }
    return s.substr(start, i - start);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Trunc(x + 0.5) that fits an Int64, else false.
bool RoundToInt64(double x, std::int64_t& out) {
    double r = std::trunc(x + 0.5);
    // The upper bound is exclusive because 2^63 is exact as a double but does not fit an Int64.
    // Writing the test as a negation also refuses NaN, for which both comparisons are false.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
    out = static_cast<std::int64_t>(r);
    return true;
}

// Rounds a time to whole units of F nanoseconds as the text shows it, saturating.
std::int64_t RoundToUnit(std::int64_t value, std::int64_t f) {
    // Cuts the value to tenths of the unit, adds five tenths and drops the last digit. With f =
    // 1000, 1499 becomes 14, then 19, then 1, giving 1000, while 1500 becomes 15, 20, 2, giving
    // 2000. F must be at least 10, or f / 10 is zero and the division fails. The 128-bit product
    // leaves room for a value near the Int64 limit that rounds up past it.
    __int128 v = ((__int128(value) / (f / 10) + 5) / 10) * f;
    if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Decimals of the last piece by its unit and the resolution; -1 for a whole count.
int PieceDecimals(TZorvikTimeUnit last, TZorvikTimeUnit resolution) {
    //                        ns  µs  ms   s  min  hr   (resolution)
    static const int table[5][6] = {
        {13, 10, 7, 4, 2, -1},      // hr
        {12, 9, 6, 3, -1, -1},      // min
        {9, 6, 3, -1, -1, -1},      // sec
        {6, 3, -1, -1, -1, -1},     // ms
        {3, -1, -1, -1, -1, -1},    // µs
    };
    int row;
    switch (last) {
    case tuHour: row = 0; break;
    case tuMin: row = 1; break;
    case tuSec: row = 2; break;
    case tuMilliSec: row = 3; break;
    case tuMicroSec: row = 4; break;
    default: return -1;
    }
    // Relies on the units from tuNanoSec to tuHour having consecutive values in the order of the
    // columns. tuAsEntered uses the microsecond column. Seconds written at millisecond resolution
    // give row 2, column 2, hence 3 decimals.
    int column = resolution == tuAsEntered ? 1 : int(resolution) - int(tuNanoSec);
    if (column < 0 || column > 5) return -1;
    return table[row][column];
}

const TResourceString& WholeFormat(TZorvikTimeUnit u) {
    switch (u) {
    case tuHour: return SZorvikHours;
    case tuMin: return SZorvikMinutes;
    case tuSec: return SZorvikSeconds;
    case tuMilliSec: return SZorvikMilliSeconds;
    case tuMicroSec: return SZorvikMicroSeconds;
    default: return SZorvikNanoSeconds;
    }
}

const TResourceString& FractionFormat(TZorvikTimeUnit u) {
    switch (u) {
    case tuHour: return SZorvikHoursF;
    case tuMin: return SZorvikMinutesF;
    case tuSec: return SZorvikSecondsF;
    case tuMilliSec: return SZorvikMilliSecondsF;
    // Nanoseconds never get here, because PieceDecimals returns -1 for them and ToText then picks
    // WholeFormat.
    default: return SZorvikMicroSecondsF;
    }
}

// An exact decimal: Mantissa / 10^Scale.
struct TDecimal {
    __int128 Mantissa = 0;
    int Scale = 0;
};

// Reads [sign] digits [separator digits] exactly; at most 30 significant digits.
bool ParseDecimal(std::string_view s, TDecimal& d) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int digits = 0, fraction = 0;
    bool separator = false;
    __int128 m = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (IsDigit(c)) {
            // Leading zeros do not count towards the limit: "000.05" has one significant digit,
            // Mantissa 5 and Scale 2. The limit is tested before the digit is added, so m stays
            // below 10^30.
            if (m != 0 || c != '0') ++digits;
            if (digits > 30) return false;
            m = m * 10 + (c - '0');
            if (separator) ++fraction;
        } else if (IsSeparator(c) && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    // at least one digit
    bool anyDigit = false;
    // An empty text, a lone sign or a lone separator gets through the loop above and is refused
    // here. The limit on fraction digits also bounds the power of ten that the caller computes
    // from Scale.
    for (char c : s) anyDigit = anyDigit || IsDigit(c);
    if (!anyDigit || fraction > 30) return false;
    d.Mantissa = negative ? -m : m;
    d.Scale = fraction;
    return true;
}

__int128 Pow10(int n) {
    // 10^38 is the largest power that fits; ParseDecimal keeps Scale at 30 or less.
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

std::string ZorvikTimeUnitName(TZorvikTimeUnit Unit) {
    switch (Unit) {
    case tuNanoSec: return "ns";
    case tuMicroSec: return std::string("\xC2\xB5") + "s";
    case tuMilliSec: return "ms";
    case tuSec: return "sec";
    case tuMin: return "min";
    case tuHour: return "hr";
    default: return {};
    }
}

std::int64_t ZorvikTimeUnitNanoseconds(TZorvikTimeUnit Unit) {
    switch (Unit) {
    case tuNanoSec: return 1;
    case tuMicroSec: return 1000;
    case tuSec: return 1000000000;
    case tuMin: return 60000000000;
    case tuHour: return 3600000000000;
    default: return 1000000;
    }
}

// ---------------------------------------------------------------------------
// TZorvikTime

TZorvikTime TZorvikTime::Create(std::int64_t ANanoseconds, TZorvikTimeUnit Unit) {
    // DisplayUnits stays empty, so ToText falls back to DefaultUnit: 1500000 with tuMicroSec is
    // written as "1500 µs".
    TZorvikTime t;
    t.Nanoseconds = ANanoseconds;
    t.EnteredUnits = {Unit};
    t.DefaultUnit = Unit;
    return t;
}

TZorvikTime TZorvikTime::Create(std::string_view Text, TZorvikTimeUnit ADefaultUnit) {
    TZorvikTime t;
    t.DefaultUnit = ADefaultUnit;
    std::string_view s = TrimSpaces(Text);
    if (s.empty()) {
        t.EnteredUnits = {ADefaultUnit};
        return t;
    }
    std::size_t i = 0;
    while (i < s.size()) {
        // the number
        SkipSpace(s, i);
        if (i >= s.size()) break;
        // No sign is accepted, so "-5 ms" raises here; the message quotes everything from this
        // position on.
        if (!IsDigit(s[i]) && !IsSeparator(s[i]))
            throw EZorvikTimeNumberFail(Format(LoadResString(SZorvikTimeNumberFail), {std::string(s.substr(i))}));
        std::size_t start = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i < s.size() && IsSeparator(s[i])) {
            ++i;
            while (i < s.size() && IsDigit(s[i])) ++i;
        }
        // An "e" directly after the digits belongs to the number, so "2e3 ms" is 2000 ms.
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            while (i < s.size() && IsDigit(s[i])) ++i;
        }
        std::string number(s.substr(start, i - start));
        double x = 0;
        if (number.size() > MaxNumberLength || !TryStrToFloat(number, x) || !std::isfinite(x))
            throw EZorvikTimeNumberFail(Format(LoadResString(SZorvikTimeNumberFail), {number}));

        // the unit
        SkipSpace(s, i);
        // Each fragment starts again from the default unit, not from the unit after the previous
        // one: "1 h 30" with a default of ms is one hour plus 30 ms, or 3600030000000 ns.
        TZorvikTimeUnit unit = ADefaultUnit;
        if (i < s.size() && !IsDigit(s[i]) && !IsSeparator(s[i])) {
            // Only the start of the run is compared, and case matters: "msec" and "hours" are
            // accepted, while "m" and "Min" raise. A character that is no letter, such as "%",
            // gives an empty run, which raises too.
            std::string_view u = LetterRun(s, i);
            if (StartsWith(u, "ns"))
                unit = tuNanoSec;
            else if (StartsWith(u, "us") || StartsWith(u, "\xC2\xB5s"))
                unit = tuMicroSec;
            else if (StartsWith(u, "ms"))
                unit = tuMilliSec;
            else if (StartsWith(u, "s"))
                unit = tuSec;
            else if (StartsWith(u, "min"))
                unit = tuMin;
            else if (StartsWith(u, "h"))
                unit = tuHour;
            else
                throw EZorvikTimeUnitsFail(Format(LoadResString(SZorvikTimeUnitsFail), {std::string(u)}));
        }
        t.EnteredUnits.Include(unit);

        std::int64_t fragment = 0;
        // The fraction is rounded after scaling to nanoseconds: "1.5 us" gives 1500, and "2.5 ns"
        // gives 3.
        bool fits = unit == tuNanoSec ? RoundToInt64(x, fragment)
                                      : RoundToInt64(x * double(ZorvikTimeUnitNanoseconds(unit)), fragment);
        std::int64_t total = 0;
        // Catches both a single fragment that is too large, such as "2562048 h", and a sum that no
        // longer fits. The total is stored only after this test.
        if (!fits || __builtin_add_overflow(t.Nanoseconds, fragment, &total))
            throw EZorvikTimeOverflow(Format(LoadResString(SZorvikTimeOverflow), {x, ZorvikTimeUnitName(unit)}));
        t.Nanoseconds = total;
    }
    return t;
}

namespace {

// The units ToText writes.
TZorvikTimeUnits WrittenUnits(const TZorvikTime& Time) {
    TZorvikTimeUnits w = Time.DisplayUnits;
    // tuAsEntered is a placeholder: it is replaced by the entered units and removed, so that real
    // units chosen beside it are kept. If nothing is left, DefaultUnit is used, and milliseconds
    // if that is itself tuAsEntered. The result therefore holds at least one real unit.
    if (w.Contains(tuAsEntered)) {
        w += Time.EnteredUnits;
        w.Exclude(tuAsEntered);
    }
    if (w.Empty()) w = {Time.DefaultUnit};
    if (w == TZorvikTimeUnits{tuAsEntered}) w = {tuMilliSec};
    return w;
}

TZorvikTimeUnit SmallestUnit(const TZorvikTimeUnits& Units) {
    // Goes from the smallest unit up, so the first hit is the answer. The return after the loop
    // serves a set without real units, which WrittenUnits does not produce.
    for (int u = tuNanoSec; u <= tuHour; ++u)
        if (Units.Contains(TZorvikTimeUnit(u))) return TZorvikTimeUnit(u);
    return tuNanoSec;
}

}  // namespace

TZorvikTimeUnit TZorvikTime::ShownUnit() const { return SmallestUnit(WrittenUnits(*this)); }

std::string TZorvikTime::ToText() const {
    std::int64_t value = Nanoseconds;
    // Nanoseconds must stay out of this branch: they need no rounding, and RoundToUnit would
    // divide by zero for a unit of 1.
    if (Resolution >= tuMicroSec && Resolution <= tuHour)
        value = RoundToUnit(value, ZorvikTimeUnitNanoseconds(Resolution));

    const TZorvikTimeUnits w = WrittenUnits(*this);
    const TZorvikTimeUnit last = SmallestUnit(w);

    std::string text;
    for (int u = tuHour; u >= tuNanoSec; --u) {
        TZorvikTimeUnit unit = TZorvikTimeUnit(u);
        if (!w.Contains(unit)) continue;
        std::int64_t f = ZorvikTimeUnitNanoseconds(unit);
        std::int64_t count = value / f;
        // Each unit takes its whole count and leaves the remainder to the next smaller one in the
        // set. Units not in the set are skipped without touching the value, so two hours in
        // minutes alone are "120 min". Counts of zero are still written.
        value %= f;
        std::string piece;
        // Only the smallest unit can show a fraction, and only when something remains. Ninety
        // minutes written in hours at minute resolution leave half an hour, so the table gives 2
        // decimals and the text is "1.50 hr".
        int decimals = unit == last && value != 0 ? PieceDecimals(unit, Resolution) : -1;
        if (decimals >= 0)
            piece = Format(LoadResString(FractionFormat(unit)), {decimals, double(count) + double(value) / double(f)});
        else
            piece = Format(LoadResString(WholeFormat(unit)), {count});
        text = text.empty() ? piece : Format(LoadResString(SZorvikTimePieces), {text, piece});
    }
    return text;
}

// ---------------------------------------------------------------------------
// TZorvikTemperature

TZorvikTemperature TZorvikTemperature::Create(std::int32_t ACentiDegrees, TZorvikTemperatureUnit Unit) {
    TZorvikTemperature t;
    t.CentiDegrees = ACentiDegrees;
    t.EnteredUnit = Unit;
    t.DisplayUnit = tmAsEntered;
    t.DefaultUnit = Unit;
    return t;
}

TZorvikTemperature TZorvikTemperature::Create(std::string_view Text, TZorvikTemperatureUnit ADefaultUnit) {
    TZorvikTemperature t = Create(0, ADefaultUnit);
    std::string_view s = TrimSpaces(Text);
    // An empty text is 0 °C whatever the default unit; with tmFahrenheit it is written as "32.00
    // °F".
    if (s.empty()) return t;

    std::size_t i = 0;
    SkipSpace(s, i);
    std::size_t start = i;
    while (i < s.size() && (IsDigit(s[i]) || IsSeparator(s[i]) || s[i] == '+' || s[i] == '-')) ++i;
    std::string number(s.substr(start, i - start));
    // When no number was found, as in "abc", the message quotes the whole trimmed text instead of
    // an empty string.
    auto notANumber = [&] {
        return EZorvikTemperatureNumberFail(
            Format(LoadResString(SZorvikTemperatureNumberFail), {number.empty() ? std::string(s) : number}));
    };
    TDecimal d;
    if (number.size() > MaxNumberLength || !ParseDecimal(number, d)) throw notANumber();

    TZorvikTemperatureUnit unit = ADefaultUnit;
    SkipSpace(s, i);
    if (i < s.size() && !IsDigit(s[i]) && !IsSeparator(s[i])) {
        std::size_t ustart = i;
        if (s.substr(i, DegreeSign.size()) == DegreeSign) i += DegreeSign.size();
        while (i < s.size() && IsAsciiLetter(s[i])) ++i;
        // The run is empty when the number is followed by something like "%"; the error then
        // quotes the rest of the text.
        std::string_view u = s.substr(ustart, i - ustart);
        // The sign and the letter are joined at run time because in a single literal "\xB0C" the C
        // would be read as another hexadecimal digit.
        std::string deg = std::string(DegreeSign);
        if (SameTextAscii(u, "C") || SameTextAscii(u, "degC") || SameTextAscii(u, deg + "C") ||
            SameTextAscii(u, deg + "c"))
            unit = tmCelsius;
        else if (SameTextAscii(u, "F") || SameTextAscii(u, "degF") || SameTextAscii(u, deg + "F") ||
                 SameTextAscii(u, deg + "f"))
            unit = tmFahrenheit;
        else if (SameTextAscii(u, "K"))
            unit = tmKelvin;
        else
            throw EZorvikTemperatureUnitsFail(
                Format(LoadResString(SZorvikTemperatureUnitsFail), {std::string(u.empty() ? s.substr(ustart) : u)}));
    }
    t.EnteredUnit = unit;

    // Hundredths of a degree Celsius from the exact decimal, truncated toward zero.
    const __int128 scale = Pow10(d.Scale);
    __int128 r = 0;
    switch (unit) {
    case tmCelsius: r = d.Mantissa * 100 / scale; break;
    // Multiplies before dividing, so the only truncation is the final one: "100 F" gives 68 * 500
    // / 9 = 3777, that is 37.77 °C.
    case tmFahrenheit: r = (d.Mantissa - 32 * scale) * 500 / (9 * scale); break;
    // The offset is subtracted before the division, so truncation acts on the Celsius value.
    // "273.149 K" gives -100 / 1000 = 0; dividing first would give 27314 - 27315 = -1.
    case tmKelvin: r = (d.Mantissa * 100 - 27315 * scale) / scale; break;
    default: r = 0; break;
    }
    // The range is tested in 128 bits, before the cast could lose the high part.
    if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
        throw notANumber();
    t.CentiDegrees = static_cast<std::int32_t>(r);
    return t;
}

std::string TZorvikTemperature::ToText() const {
    TZorvikTemperatureUnit unit = DisplayUnit == tmAsEntered ? EnteredUnit : DisplayUnit;
    double v = CentiDegrees;
    switch (unit) {
    // 2000 hundredths give 36 + 32, written as "68.00 °F".
    case tmFahrenheit: return Format(LoadResString(SZorvikFahrenheit), {v * 1.8 / 100.0 + 32.0});
    case tmKelvin: return Format(LoadResString(SZorvikKelvin), {v / 100.0 + 273.15});
    default: return Format(LoadResString(SZorvikCelsius), {v / 100.0});
    }
}
