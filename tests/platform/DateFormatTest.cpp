/*
 * Checks conversion between calendar parts and a day count that starts at 30 December 1899 and
 * keeps the time as a fraction.
 */
#include "platform/text/DateFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DateFormatTest, DecodesAndFormatsMoments) {
    const TDateTime t = EncodeDateTime(2017, 6, 19, 14, 30, 5, 250);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2017-06-19 14:30:05.250");
    // The fraction counts forward even below zero: day -1, then 0.25 of a day.
    TDateTimeParts p = DecodeDateTime(-1.25);  // 29 December 1899, 6:00
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 6);
    EXPECT_EQ(DecodeDateTime(std::nan("")).Year, 1899);
    // 19 June 2017 was a Monday, so Monday is 1.
    EXPECT_EQ(DecodeDateTime(t).DayOfWeek, 1);
}

}  // namespace
