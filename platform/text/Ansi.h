#pragma once
// 8-bit text in the ANSI code page (Windows-1252) and identifiers.
//
// Text inside the program is UTF-8 (std::string). Where a file, the clipboard
// or the driver holds 8-bit ANSI text, it is converted here, at the border.
// Identifiers (type names, format names, XML names, registry key names)
// compare by ASCII case folding, never by the user's locale.

#include <cstdint>
#include <string>
#include <string_view>

// Byte strings in the ANSI code page.
using AnsiString = std::string;

std::string AnsiToUtf8(std::string_view ansi);
// Text that should be UTF-8: its well-formed UTF-8 sequences stay as they are,
// and each byte that is not part of one is taken as ANSI text and converted.
std::string Utf8OrAnsiToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold become '?'; so do invalid UTF-8 bytes.
AnsiString Utf8ToAnsi(std::string_view utf8);
// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// UTF-16 text, as the clipboard and wide-text files hold it. Invalid UTF-8
// bytes become U+FFFD; an unpaired surrogate becomes U+FFFD in UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t codePoint);
std::string Utf16ToUtf8(std::u16string_view utf16);

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string AsciiLowerCase(std::string_view s);
std::string AsciiUpperCase(std::string_view s);

// -1, 0 or 1, comparing byte by byte after ASCII case folding; a prefix ranks first.
int CompareTextAscii(std::string_view a, std::string_view b);
inline bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}
// True when `sub` occurs in `text` ignoring ASCII case (an empty `sub` occurs).
bool ContainsTextAscii(std::string_view text, std::string_view sub);
