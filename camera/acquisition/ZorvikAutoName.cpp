/*
 * Builds the text of a capture's name from a settings record. MakeAutoName either joins prefix and
 * simple counter, or walks the user's order and appends what each part's builder returns. The
 * builders read the one time stamp in the record instead of the clock, so all parts of a name
 * agree on the moment.
 */
#include "camera/acquisition/ZorvikAutoName.h"

#include <algorithm>

#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SAutoNamePrefix, "Image");
RESOURCE_STRING(SAutoNameSimple, "%s %.*u");
RESOURCE_STRING(SAutoNameAppend, "%s %s");
RESOURCE_STRING(SAutoNameTimeHours, "%sh %ss");
RESOURCE_STRING(SAutoNameTimeHoursMinutes, "%sh %sm %ss");

// Padding wider than this is taken as this: a counter never needs more digits,
// and a wild setting must not make a name of gigabytes.
constexpr std::uint32_t MaxZeroPad = 32;

// Second 9 gives "09", or "09.042" with milliseconds on.
std::string Seconds(const TAutoNameSettings& s) {
    return FormatDateTime(s.Options.Contains(anoMilliSeconds) ? "ss.zzz" : "ss", s.DateTime);
}

}  // namespace

// Simple mode has its own counter, NextIndexSimple; NextIndex and ZeroPad serve the index part,
// which the default order leaves out.
void SetDefaultAutoNameSettings(TAutoNameSettings& Settings) {
    Settings.Prefix = LoadResString(SAutoNamePrefix);
    Settings.Simple = true;
    Settings.NextIndexSimple = 1;
    Settings.Parts = {anpYear, anpMonth, anpDay, anpTime};
    Settings.Options = {anoYear4Digits, anoMonth2Digits, anoDay2Digits, anoTimeHoursMinutes};
    Settings.Order = {anpYear, anpMonth, anpDay, anpTime};
    Settings.DateTime = Now();
    Settings.NextIndex = 1;
    Settings.ZeroPad = 6;
}

// Where several options of a part are set, the first one tested wins, here two digits over four;
// month, day and time work alike.
std::string AutoNameYear(const TAutoNameSettings& s) {
    if (s.Options.Contains(anoYear2Digits)) return FormatDateTime("yy", s.DateTime);
    if (s.Options.Contains(anoYear4Digits)) return FormatDateTime("yyyy", s.DateTime);
    return {};
}

std::string AutoNameMonth(const TAutoNameSettings& s) {
    if (s.Options.Contains(anoMonth2Digits)) return FormatDateTime("mm", s.DateTime);
    if (s.Options.Contains(anoMonthShortName)) return FormatDateTime("mmm", s.DateTime);
    if (s.Options.Contains(anoMonthLongName)) return FormatDateTime("mmmm", s.DateTime);
    return {};
}

std::string AutoNameDay(const TAutoNameSettings& s) {
    if (s.Options.Contains(anoDay2Digits)) return FormatDateTime("dd", s.DateTime);
    if (s.Options.Contains(anoDayShortName)) return FormatDateTime("ddd", s.DateTime);
    if (s.Options.Contains(anoDayLongName)) return FormatDateTime("dddd", s.DateTime);
    return {};
}

// Minutes are "nn", since "mm" means the month. At 14:05:09 the three forms give "1405 09", "1405h
// 09s" and "14h 05m 09s".
std::string AutoNameTime(const TAutoNameSettings& s) {
    if (s.Options.Contains(anoTimeRaw))
        return FormatDateTime(s.Options.Contains(anoMilliSeconds) ? "hhnn ss.zzz" : "hhnn ss", s.DateTime);
    if (s.Options.Contains(anoTimeHours))
        return Format(LoadResString(SAutoNameTimeHours), {FormatDateTime("hhnn", s.DateTime), Seconds(s)});
    if (s.Options.Contains(anoTimeHoursMinutes))
        return Format(LoadResString(SAutoNameTimeHoursMinutes),
                      {FormatDateTime("hh", s.DateTime), FormatDateTime("nn", s.DateTime), Seconds(s)});
    return {};
}

std::string AutoNameIndex(const TAutoNameSettings& s) {
    if (!s.Options.Contains(anoIndexValue)) return {};
    // The precision is a minimum: with ZeroPad 6, 42 becomes "000042", while 1234567 keeps its
    // seven digits.
    if (s.Options.Contains(anoIndexPadZeros))
        return Format("%.*u", {std::min(s.ZeroPad, MaxZeroPad), s.NextIndex});
    return Format("%u", {s.NextIndex});
}

std::string MakeAutoName(const TAutoNameSettings& s) {
    // The six digits are fixed here; ZeroPad has no effect in simple mode.
    if (s.Simple) return Format(LoadResString(SAutoNameSimple), {s.Prefix, 6, s.NextIndexSimple});
    std::string name = s.Prefix;
    for (TAutoNamePart part : s.Order) {
        std::string text;
        switch (part) {
        case anpYear: text = AutoNameYear(s); break;
        case anpMonth: text = AutoNameMonth(s); break;
        case anpDay: text = AutoNameDay(s); break;
        case anpTime: text = AutoNameTime(s); break;
        case anpIndex: text = AutoNameIndex(s); break;
        }
        // The name so far goes in as an argument, not as the format, so a percent sign in the
        // prefix stays plain text. A part with empty text still adds its blank.
        name = Format(LoadResString(SAutoNameAppend), {name, text});
    }
    return name;
}
