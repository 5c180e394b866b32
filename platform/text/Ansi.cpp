/*
 * Converts text between UTF-8, Windows-1252 and UTF-16, and compares text with ASCII case folding.
 * The functions that read UTF-8 walk it with DecodeUtf8, which reports a malformed spot as length
 * 0; each caller then decides what becomes of that one byte and goes on behind it, except
 * IsValidUtf8, which stops. AppendUtf8 is the encoder for the other direction, and kHigh serves
 * both ways for the bytes 0x80..0x9F. Nothing here keeps state between calls.
 */
#include "platform/text/Ansi.h"

#include <cstdint>

namespace {

// Unicode code points of the bytes 0x80..0x9F in Windows-1252; the five
// unassigned bytes map to the C1 control of the same value, as Windows does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Performs no check of its own: a surrogate or a value above 0x10FFFF would be encoded as it is,
// so callers must pass real code points. U+20AC, for example, takes the three-byte branch and
// gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    // The smallest code point that needs this length; it exposes overlong forms such as C0 80,
    // which decodes to 0 although two bytes must hold at least 0x80.
    std::uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80..BF) or F8..FF cannot start a sequence.
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The lead byte test lets F5..F7 through, and F4 90 80 80 would give 0x110000, so the upper
    // bound is checked on the result. On failure cp may hold a partial value and must not be used.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

// Bytes from 0xA0 up equal their Unicode code points, so only 0x80..0x9F need the table: byte 0x80
// becomes U+20AC, three bytes of UTF-8.
std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char ch : ansi) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kHigh[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

// Bytes E9 41 show the mixing: E9 announces three bytes but lacks them, so it alone becomes C3 A9,
// and decoding resumes at 41. ANSI text that happens to form valid UTF-8, such as C3 A9, stays
// unchanged.
std::string Utf8OrAnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += AnsiToUtf8(text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
    AnsiString out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp;
        std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            // One '?' for each malformed byte, whereas a well-formed character outside the code
            // page gives a single '?' whatever its length.
            out += '?';
            ++i;
            continue;
        }
        i += len;
        // U+0080..U+009F must not pass straight through, since those bytes mean other characters;
        // the table search keeps only the five it lists, so U+0081 gives 0x81 but U+0080 gives
        // '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp;
        std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp;
        std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            cp = 0xFFFD;
            // Only the offending byte is skipped, so a valid sequence right behind it is still
            // decoded.
            len = 1;
        }
        i += len;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        // A high surrogate is joined only with a low one directly after it; a half left alone
        // falls to the next branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Bytes of multi-byte UTF-8 characters lie outside A..Z, so folding leaves them intact and the
// length never changes.
std::string AsciiLowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string AsciiUpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Folding is to lower case, which places '_' before the letters; the unsigned casts rank bytes
// from 0x80 up after all ASCII.
int CompareTextAscii(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
        unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool ContainsTextAscii(std::string_view text, std::string_view sub) {
    if (sub.empty()) return true;
    if (sub.size() > text.size()) return false;
    for (std::size_t i = 0; i + sub.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < sub.size() && AsciiLower(text[i + k]) == AsciiLower(sub[k])) ++k;
        if (k == sub.size()) return true;
    }
    return false;
}
