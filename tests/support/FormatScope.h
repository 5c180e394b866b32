#pragma once
// Sets the process-wide number format for one test and restores the previous
// one. Numbers start from the user's locale, so a test that compares number
// text sets the decimal separator it expects: on a machine with a decimal
// comma it would fail otherwise.

#include "platform/text/Format.h"

class FormatScope {
public:
    explicit FormatScope(char decimal) : FOld(FormatSettings()) {
        TFormatSettings s = FOld;
        s.DecimalSeparator = decimal;
        s.ThousandSeparator = decimal == ',' ? '.' : ',';
        SetFormatSettings(s);
    }
    ~FormatScope() { SetFormatSettings(FOld); }
    FormatScope(const FormatScope&) = delete;
    FormatScope& operator=(const FormatScope&) = delete;

private:
    TFormatSettings FOld;
};
