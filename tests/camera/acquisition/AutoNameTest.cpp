/*
 * Checks the names that MakeAutoName builds and the date, time and index parts it joins, on one
 * settings record that each test changes step by step. SetUp puts English date names in force and
 * fixes the moment to Monday 19 June 2017, 14:30:05.250, so the expected strings depend on neither
 * locale nor clock. The date names are shared state outside the fixture, therefore TearDown puts
 * the locale's names back.
 */
#include "camera/acquisition/ZorvikAutoName.h"

#include <gtest/gtest.h>

#include "platform/text/DateFormat.h"

namespace {

class AutoNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDateNames(EnglishDateNames());
        SetDefaultAutoNameSettings(s);
        // Set after the defaults are filled in, so that they cannot replace the fixed moment.
        s.DateTime = EncodeDateTime(2017, 6, 19, 14, 30, 5, 250);
    }
    void TearDown() override { SetDateNames(LocaleDateNames()); }
    TAutoNameSettings s;
};

TEST_F(AutoNameTest, SimpleNamesCountWithSixDigits) {
    EXPECT_EQ(MakeAutoName(s), "Image 000001");
    s.NextIndexSimple = 2;
    EXPECT_EQ(MakeAutoName(s), "Image 000002");
    s.NextIndexSimple = 1234567;
    s.ZeroPad = 2;  // not used in simple mode
    EXPECT_EQ(MakeAutoName(s), "Image 1234567");
    // The blank before the number stays even when the prefix is empty.
    s.Prefix = "";
    EXPECT_EQ(MakeAutoName(s), " 1234567");
}

TEST_F(AutoNameTest, AssembledNamesFollowTheOrderAndOptions) {
    s.Simple = false;
    EXPECT_EQ(MakeAutoName(s), "Image 2017 06 19 14h 30m 05s");
    s.Options = {anoTimeHours};
    EXPECT_EQ(AutoNameTime(s), "1430h 05s");
    s.Options = {anoTimeRaw, anoMilliSeconds};
    EXPECT_EQ(AutoNameTime(s), "1430 05.250");
    s.Options = {anoTimeRaw};
    EXPECT_EQ(AutoNameTime(s), "1430 05");
    s.Options = {anoTimeHoursMinutes, anoMilliSeconds};
    EXPECT_EQ(AutoNameTime(s), "14h 30m 05.250s");

    s.Options = {anoIndexValue, anoIndexPadZeros};
    s.ZeroPad = 4;
    s.NextIndex = 42;
    EXPECT_EQ(AutoNameIndex(s), "0042");
    // The padding is a least width: 42 is not cut to one digit.
    s.ZeroPad = 1;
    EXPECT_EQ(AutoNameIndex(s), "42");
    s.ZeroPad = 4000000000u;  // a wild padding is bounded
    EXPECT_EQ(AutoNameIndex(s).size(), 32u);
    s.Options = {anoIndexValue};
    EXPECT_EQ(AutoNameIndex(s), "42");
    s.Options = {anoIndexPadZeros};
    EXPECT_EQ(AutoNameIndex(s), "");

    // With both year options set the two-digit form wins, so 2017 gives 17.
    s.Options = {anoYear2Digits, anoYear4Digits, anoMonthShortName, anoDayLongName};
    EXPECT_EQ(AutoNameYear(s), "17");
    EXPECT_EQ(AutoNameMonth(s), "Jun");
    EXPECT_EQ(AutoNameDay(s), "Monday");
    s.Options = {anoMonthLongName, anoDayShortName};
    EXPECT_EQ(AutoNameMonth(s), "June");
    EXPECT_EQ(AutoNameDay(s), "Mon");

    s.Order = {anpDay, anpIndex};  // the index part without an option: a blank and nothing
    EXPECT_EQ(MakeAutoName(s), "Image Mon ");
    s.Order.clear();
    EXPECT_EQ(MakeAutoName(s), "Image");
}

TEST_F(AutoNameTest, NamesComeFromTheDateNamesInForce) {
    TDateNames german = EnglishDateNames();
    // Both tables start at index 0, with January and Sunday: 5 is June and 1 is Monday.
    german.LongMonthNames[5] = "Juni";
    german.ShortDayNames[1] = "Mo";
    SetDateNames(german);
    s.Simple = false;
    s.Options = {anoMonthLongName, anoDayShortName};
    s.Order = {anpMonth, anpDay};
    EXPECT_EQ(MakeAutoName(s), "Image Juni Mo");
}

}  // namespace
