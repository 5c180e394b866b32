#pragma once
// Operations on 8-bit byte strings in the ANSI code page (see platform/text/Ansi.h):
// copying, tokens, formatting, comparison, trimming and number conversions.
// Numbers follow the process-wide format settings (the locale's decimal separator).

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/base/GlobalMemory.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

// The `count` characters of `s` from the 1-based position `start`.
AnsiString AnsiCopy(std::string_view s, std::int64_t start, std::int64_t count);
// The first token of `s`, delimited by any byte of `delimiters`; removes the
// token and the delimiters around it from the front of `s`.
AnsiString ExtractAnsiToken(AnsiString& s, std::string_view delimiters);
AnsiString AnsiFormat(std::string_view format, std::initializer_list<FormatArg> args);
int AnsiCompareTextEx(std::string_view a, std::string_view b);  // -1, 0, 1 ignoring ASCII case
bool AnsiContainsTextEx(std::string_view text, std::string_view sub);
int AnsiStrComp(const char* a, const char* b);  // case-sensitive
std::size_t AnsiStrLen(const char* p);
AnsiString AnsiTrimEx(std::string_view s);  // without leading/trailing bytes <= 32
char* AnsiStrCopy(char* dest, const char* source);
AnsiString IntToAnsiStr(std::int64_t value);
AnsiString FloatToAnsiStr(double value);
AnsiString BoolToAnsiStr(bool value);
// Reads the full 64-bit range; bad text raises EConvertError.
std::int64_t AnsiStrToInt(std::string_view s);
double AnsiStrToFloat(std::string_view s);
bool AnsiStrToBool(std::string_view s);
// A new block holding `s` and a terminating zero; null when it cannot be made.
TGlobalHandle AnsiStrToGlobal(std::string_view s);
