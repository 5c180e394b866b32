#pragma once
// Dates and times in the program's own form: a TDateTime counts days from
// 30 December 1899 (the fraction is the time of day), and FormatDateTime
// writes one with the patterns "yy", "yyyy", "m", "mm", "mmm", "mmmm", "d",
// "dd", "ddd", "dddd", "h", "hh", "n", "nn", "s", "ss", "z", "zzz"; any other
// character stands for itself. Month and day names come from the date names in
// force, which start from the user's locale and which tests set explicitly.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

struct TDateNames {
    std::array<std::string, 12> ShortMonthNames;  // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;
};

// The English names.
TDateNames EnglishDateNames();
// The names of the user's locale (LC_TIME); the English ones when it has none.
TDateNames LocaleDateNames();
// The names in force. Set them before other threads format dates.
TDateNames DateNames();
void SetDateNames(const TDateNames& names);

struct TDateTimeParts {
    std::int32_t Year = 1899, Month = 12, Day = 30;
    std::int32_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
    std::int32_t DayOfWeek = 0;  // 0 Sunday .. 6 Saturday
};

// Parts of a moment, to the nearest millisecond. Moments outside the years
// 1 to 9999 (and NaN) give the parts of 30 December 1899.
TDateTimeParts DecodeDateTime(TDateTime value);
TDateTime EncodeDateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                         std::int32_t minute = 0, std::int32_t second = 0, std::int32_t milliSecond = 0);
// The local date and time now.
TDateTime Now();

std::string FormatDateTime(std::string_view pattern, TDateTime value);
