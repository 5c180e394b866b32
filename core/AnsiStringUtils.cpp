/*
 * Small helpers on byte strings: slicing, token splitting and trimming work byte by byte on the
 * spot, while formatting, text comparison and number conversion are handed to the platform text
 * functions. Positions and counts are in bytes.
 */
#include "core/AnsiStringUtils.h"

#include <cstring>
#include <new>

// A start below 1 moves to 1 without shortening `count`: ("abcdef", -1, 3) gives "abc". Starts
// past the end must return early because substr throws on them; a count past the end is clipped by
// substr.
AnsiString AnsiCopy(std::string_view s, std::int64_t start, std::int64_t count) {
    if (count <= 0) return {};
    if (start < 1) start = 1;
    if (start > static_cast<std::int64_t>(s.size())) return {};
    return AnsiString(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

// With delimiters ", " the text ",,ab, cd" gives "ab" and leaves "cd". Text made of delimiters
// alone gives an empty token and leaves `s` empty.
AnsiString ExtractAnsiToken(AnsiString& s, std::string_view delimiters) {
    auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
    std::size_t i = 0;
    while (i < s.size() && isDelimiter(s[i])) ++i;
    std::size_t begin = i;
    while (i < s.size() && !isDelimiter(s[i])) ++i;
    // Copied out before the erase below shifts the bytes.
    AnsiString token = s.substr(begin, i - begin);
    while (i < s.size() && isDelimiter(s[i])) ++i;
    s.erase(0, i);
    return token;
}

AnsiString AnsiFormat(std::string_view format, std::initializer_list<FormatArg> args) { return Format(format, args); }

int AnsiCompareTextEx(std::string_view a, std::string_view b) { return CompareTextAscii(a, b); }

bool AnsiContainsTextEx(std::string_view text, std::string_view sub) { return ContainsTextAscii(text, sub); }

int AnsiStrComp(const char* a, const char* b) { return std::strcmp(a, b); }

std::size_t AnsiStrLen(const char* p) { return p ? std::strlen(p) : 0; }

AnsiString AnsiTrimEx(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return AnsiString(s.substr(b, e - b));
}

// `dest` must have room for the text and its terminating zero, and must not overlap `source`.
char* AnsiStrCopy(char* dest, const char* source) { return std::strcpy(dest, source); }

AnsiString IntToAnsiStr(std::int64_t value) { return std::to_string(value); }

AnsiString FloatToAnsiStr(double value) { return Utf8ToAnsi(FloatToStr(value)); }

AnsiString BoolToAnsiStr(bool value) { return value ? "1" : "0"; }

std::int64_t AnsiStrToInt(std::string_view s) { return StrToInt64(s); }

double AnsiStrToFloat(std::string_view s) { return StrToFloat(s); }

bool AnsiStrToBool(std::string_view s) { return AnsiStrToInt(s) != 0; }

TGlobalHandle AnsiStrToGlobal(std::string_view s) {
    try {
        auto block = std::make_unique<TGlobalMemory>(s.size() + 1);
        // An empty view may carry a null pointer, which memcpy must not be given.
        if (!s.empty()) std::memcpy(block->Data(), s.data(), s.size());
        block->Data()[s.size()] = 0;
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
