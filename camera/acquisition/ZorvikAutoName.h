#pragma once
// Automatic names of captures: a prefix and a zero-padded counter ("Image
// 000001"), or a prefix and parts in the user's order (year, month, day, time,
// counter), each written as the settings' options say, with the date and time
// names of the user's locale. The builders change nothing; the camera system
// stamps the time and advances the counters.

#include <string>

#include "camera/driver/ZorvikDefinitions.h"

// The defaults: prefix "Image", simple mode, both counters at 1, six digits,
// year (four digits), month and day (two digits each) and time as hours and
// minutes in that order, stamped with the current time.
void SetDefaultAutoNameSettings(TAutoNameSettings& Settings);

// The name the settings give (simple: "<prefix> <counter of six digits>";
// else the prefix and, for each part of Order, a blank and its text).
std::string MakeAutoName(const TAutoNameSettings& Settings);
// The text of one part; empty when none of the part's options is set.
std::string AutoNameYear(const TAutoNameSettings& Settings);
std::string AutoNameMonth(const TAutoNameSettings& Settings);
std::string AutoNameDay(const TAutoNameSettings& Settings);
std::string AutoNameTime(const TAutoNameSettings& Settings);
std::string AutoNameIndex(const TAutoNameSettings& Settings);
