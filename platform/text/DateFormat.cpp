/*
 * Converts between calendar dates and a TDateTime, a double whose whole part counts days from 30
 * December 1899 and whose fraction is the time of day, and formats such values as text. Encoding
 * and decoding both go through a day count from 1 January 1970, shifted by Epoch. FormatDateTime
 * decodes the value, takes a copy of the current month and day names and expands the pattern.
 * Those names are the one piece of shared state; they start from the user's locale, can be
 * replaced with SetDateNames, and are guarded by NamesLock.
 */
#include "platform/text/DateFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/text/Ansi.h"

namespace {

// Must be held for every call of Names(), including the first, which loads the locale's names.
std::mutex NamesLock;

// The reference is valid to use only while NamesLock is held; that is why DateNames hands out a
// copy.
TDateNames& Names() {
    static TDateNames names = LocaleDateNames();
    return names;
}

// Days from 1 January of year 1 (proleptic Gregorian) to the date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count as months of the year before, so that a leap day falls at the end
    // of the shifted year and the month formula needs no leap case. 1 March 2000 gives era 5 with
    // yoe and doy 0, hence 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days from 1970-01-01
}

// Inverse of DaysFromCivil, working in the same years that start in March: 11017 gives era 5 and
// doe 0, hence 1 March 2000.
void CivilFromDays(std::int64_t z, std::int32_t& y, std::int32_t& m, std::int32_t& d) {
    z += 719468;
    // Division truncates toward zero, so negative counts are shifted first to round down and keep
    // doe within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; without this the last day of an era, doe
    // 146096, would yield year 400 instead of 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<std::int32_t>(yoe + era * 400 + (m <= 2));
}

// 30 December 1899 counted from 1 January 1970.
const std::int64_t Epoch = DaysFromCivil(1899, 12, 30);

// The sign is not counted in the width: -5 with two digits gives "-05". Longer numbers are never
// cut.
std::string Pad(std::int64_t v, int digits) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (static_cast<int>(s.size()) < digits) s.insert(0, std::size_t(digits) - s.size(), '0');
    return v < 0 ? "-" + s : s;
}

}  // namespace

TDateNames EnglishDateNames() {
    return {{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
            {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
             "November", "December"},
            {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
            {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}};
}

// Starts from the English names, so a locale that cannot be opened, or an item it leaves empty,
// still yields a usable name.
TDateNames LocaleDateNames() {
    TDateNames names = EnglishDateNames();
    // The empty name selects the locale from the environment without touching the process-wide
    // one.
    locale_t loc = newlocale(LC_TIME_MASK, "", nullptr);
    if (!loc) return names;
    auto text = [&](nl_item item, std::string& out) {
        const char* s = nl_langinfo_l(item, loc);
        if (!s || !*s) return;
        // names of a locale that is not UTF-8 are taken as its 8-bit code page
        out = IsValidUtf8(s) ? std::string(s) : AnsiToUtf8(s);
    };
    for (int i = 0; i < 12; ++i) {
        text(ABMON_1 + i, names.ShortMonthNames[std::size_t(i)]);
        text(MON_1 + i, names.LongMonthNames[std::size_t(i)]);
    }
    // ABDAY_1 and DAY_1 stand for Sunday, which matches DayOfWeek counting from 0 for Sunday.
    for (int i = 0; i < 7; ++i) {
        text(ABDAY_1 + i, names.ShortDayNames[std::size_t(i)]);
        text(DAY_1 + i, names.LongDayNames[std::size_t(i)]);
    }
    // Strings from nl_langinfo_l may belong to the locale, so it is freed only after all have been
    // copied.
    freelocale(loc);
    return names;
}

TDateNames DateNames() {
    std::lock_guard<std::mutex> lock(NamesLock);
    return Names();
}

void SetDateNames(const TDateNames& names) {
    std::lock_guard<std::mutex> lock(NamesLock);
    Names() = names;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    TDateTimeParts p;
    // The bounds are 1 January of year 1 and the day after 31 December 9999. NaN and infinities
    // must be turned away before the cast to an integer, which is undefined for them.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return p;
    // the whole days give the date and the fraction, also of a negative
    // value, the time of day, to the nearest millisecond
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
    std::int64_t rest = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    if (rest >= 86400000) {
        rest -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    CivilFromDays(days + Epoch, p.Year, p.Month, p.Day);
    p.Hour = static_cast<std::int32_t>(rest / 3600000);
    p.Minute = static_cast<std::int32_t>(rest / 60000 % 60);
    p.Second = static_cast<std::int32_t>(rest / 1000 % 60);
    p.MilliSecond = static_cast<std::int32_t>(rest % 1000);
    // 1 January 1970 was a Thursday
    const std::int64_t unixDays = days + Epoch;
    // C++ remainders can be negative, hence the added 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a
    // Wednesday.
    p.DayOfWeek = static_cast<std::int32_t>(((unixDays % 7) + 7 + 4) % 7);
    return p;
}

TDateTime EncodeDateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                         std::int32_t minute, std::int32_t second, std::int32_t milliSecond) {
    const double days = static_cast<double>(DaysFromCivil(year, month, day) - Epoch);
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + milliSecond) / 86400000.0;
    // Before the epoch the time is subtracted, as DecodeDateTime reads the fraction without its
    // sign: 29 December 1899 06:00 is -1.25, not -0.75.
    return days >= 0 ? days + time : days - time;
}

TDateTime Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count() % 1000;
    // The tm fields count years from 1900 and months from 0.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<std::int32_t>(ms));
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    // One copy for the whole pattern, so a SetDateNames on another thread cannot mix two sets of
    // names in one result.
    const TDateNames names = DateNames();
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = AsciiLower(pattern[i]);
        // The length of a run of one letter, in either case, picks the form: on the 5th, "d" gives
        // "5" and "dd" gives "05", while three or more give the day's name.
        std::size_t n = 1;
        while (i + n < pattern.size() && AsciiLower(pattern[i + n]) == c) ++n;
        switch (c) {
        case 'y': out += n <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4); break;
        case 'm':
            out += n == 1   ? std::to_string(p.Month)
                   : n == 2 ? Pad(p.Month, 2)
                   : n == 3 ? names.ShortMonthNames[std::size_t(p.Month - 1)]
                            : names.LongMonthNames[std::size_t(p.Month - 1)];
            break;
        case 'd':
            out += n == 1   ? std::to_string(p.Day)
                   : n == 2 ? Pad(p.Day, 2)
                   : n == 3 ? names.ShortDayNames[std::size_t(p.DayOfWeek)]
                            : names.LongDayNames[std::size_t(p.DayOfWeek)];
            break;
        case 'h': out += n == 1 ? std::to_string(p.Hour) : Pad(p.Hour, 2); break;
        // Minutes are 'n' because 'm' always means the month, even after an hour.
        case 'n': out += n == 1 ? std::to_string(p.Minute) : Pad(p.Minute, 2); break;
        case 's': out += n == 1 ? std::to_string(p.Second) : Pad(p.Second, 2); break;
        case 'z': out += n < 3 ? std::to_string(p.MilliSecond) : Pad(p.MilliSecond, 3); break;
        // Copied from the pattern itself rather than from the folded letter, so other text keeps
        // its case.
        default: out.append(pattern.substr(i, n)); break;
        }
        i += n;
    }
    return out;
}
