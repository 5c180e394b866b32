/*
 * Turns bytes into hex or base64 text and back, the encoding being picked by number: 0 for hex, 1
 * for base64. The functions that return a string size it first and let the matching buffer
 * function fill it. GetTextEncoder and GetTextDecoder hand out these functions, so that a caller
 * chooses the encoding once, and the line layouts tell how many source bytes fill one line of
 * text. Decoding skips separators instead of rejecting them. The only shared state is the base64
 * lookup table, built on first use and constant afterwards.
 */
#include "core/TextEncoding.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Ansi.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit base64 value, or to -1 when it is outside the alphabet; the decoders
// rely on that sign to tell data from filler.
struct Base64Table {
    std::int8_t Value[256];
    Base64Table() {
        std::memset(Value, -1, sizeof Value);
        for (int i = 0; i < 64; ++i) Value[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
    }
};
const Base64Table& Table() {
    static const Base64Table table;
    return table;
}

// The result can exceed 15 for a non-digit: "G" gives 16, so "1G" becomes 1 * 16 + 16 = 32.
// HexDecodeBuffer keeps the low eight bits and never passes a character below "0".
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // not a digit: the arithmetic of upper-case digits, as old files were read
    return c >= 'A' ? c - 55 : c - 48;
}

}  // namespace

std::string TextEncodingName(std::int32_t encoding) {
    if (encoding == 0) return "hex";
    if (encoding == 1) return "base64";
    return {};
}

std::int32_t TextEncodingFromName(std::string_view name) {
    if (SameTextAscii(name, "hex")) return 0;
    if (SameTextAscii(name, "base64")) return 1;
    return -1;
}

// The caller provides 2 * count characters; no terminator is written.
std::int64_t HexEncodeToBuffer(const void* data, std::int64_t count, char* out) {
    if (!data || count <= 0) return 0;
    const auto* b = static_cast<const unsigned char*>(data);
    char* o = out;
    for (std::int64_t i = 0; i < count; ++i) {
        *o++ = kHex[b[i] >> 4];
        *o++ = kHex[b[i] & 15];
    }
    return o - out;
}

// Needs room for (count + 2) / 3 * 4 characters, without a terminator: 4 bytes give 8 characters,
// the last two being "=".
std::int64_t Base64EncodeToBuffer(const void* data, std::int64_t count, char* out) {
    if (!data || count <= 0) return 0;
    const auto* b = static_cast<const unsigned char*>(data);
    char* o = out;
    std::int64_t i = 0;
    for (; i + 3 <= count; i += 3) {
        std::uint32_t v = (std::uint32_t(b[i]) << 16) | (std::uint32_t(b[i + 1]) << 8) | b[i + 2];
        o[0] = kBase64[v >> 18];
        o[1] = kBase64[(v >> 12) & 63];
        o[2] = kBase64[(v >> 6) & 63];
        o[3] = kBase64[v & 63];
        o += 4;
    }
    // One or two bytes are left; the missing ones count as zero bits, and "=" stands for each
    // character that would carry none of the data.
    if (i < count) {
        std::uint32_t v = std::uint32_t(b[i]) << 16;
        if (i + 1 < count) v |= std::uint32_t(b[i + 1]) << 8;
        o[0] = kBase64[v >> 18];
        o[1] = kBase64[(v >> 12) & 63];
        o[2] = i + 1 < count ? kBase64[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    return o - out;
}

std::string HexEncodeToText(const void* data, std::int64_t count) {
    if (!data || count <= 0) return {};
    std::string out(static_cast<std::size_t>(count) * 2, '\0');
    HexEncodeToBuffer(data, count, out.data());
    return out;
}

std::string Base64EncodeToText(const void* data, std::int64_t count) {
    if (!data || count <= 0) return {};
    std::string out(static_cast<std::size_t>((count + 2) / 3) * 4, '\0');
    Base64EncodeToBuffer(data, count, out.data());
    return out;
}

// True means only that the arguments were usable: the number of bytes written is not reported, and
// a short text leaves the rest of the buffer as it was.
bool HexDecodeBuffer(std::string_view text, void* buffer, std::int64_t size) {
    if (text.size() < 2 || !buffer || size <= 0) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t n = 0;
    std::size_t i = 0;
    const std::size_t len = text.size();
    while (i < len && n < size) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0') {  // blanks, line breaks, punctuation
            ++i;
            continue;
        }
        if (i + 1 >= len) break;
        unsigned char d = static_cast<unsigned char>(text[i + 1]);
        i += 2;
        // In "4 1A" the "4" and the blank go together, so the next pair starts cleanly at "1A" and
        // gives 0x1A.
        if (d < '0') continue;  // a lone digit before a separator: both dropped
        out[n++] = static_cast<unsigned char>(HexValue(c) * 16 + HexValue(d));
    }
    return true;
}

bool Base64DecodeBuffer(std::string_view text, void* buffer, std::int64_t size) {
    if (text.empty() || !buffer || size <= 0) return false;
    const auto& t = Table().Value;
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t n = 0;
    std::uint32_t acc = 0;
    int have = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // fast path: whole groups of four alphabet characters
    while (p < end && n < size) {
        // A group may be taken whole only when no characters are pending in acc, else the bits
        // would shift against each other, and only when three bytes still fit.
        if (end - p >= 4 && size - n >= 3 && have == 0) {
            int a = t[p[0]], b = t[p[1]], c = t[p[2]], d = t[p[3]];
            // One -1 among the four makes the OR negative, so a single test covers them all; such
            // a group goes through the slow path character by character.
            if ((a | b | c | d) >= 0) {
                std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
                out[n] = static_cast<unsigned char>(v >> 16);
                out[n + 1] = static_cast<unsigned char>(v >> 8);
                out[n + 2] = static_cast<unsigned char>(v);
                n += 3;
                p += 4;
                continue;
            }
        }
        int v = t[*p++];
        if (v < 0) continue;  // line breaks, blanks, "="
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            unsigned char bytes[3] = {static_cast<unsigned char>(acc >> 16), static_cast<unsigned char>(acc >> 8),
                                      static_cast<unsigned char>(acc)};
            for (int k = 0; k < 3 && n < size; ++k) out[n++] = bytes[k];
            acc = 0;
            have = 0;
        }
    }
    // a final group of two or three characters gives one or two bytes
    if (have >= 2 && n < size) {
        // Moves the bits to where a full group would have them: "QQ" gives 16 * 64 + 16 = 1040,
        // shifted by 12 its top byte is 65, "A". A single leftover character holds just 6 bits and
        // is dropped.
        acc <<= 6 * (4 - have);
        out[n++] = static_cast<unsigned char>(acc >> 16);
        if (have == 3 && n < size) out[n++] = static_cast<unsigned char>(acc >> 8);
    }
    return true;
}

std::string HexDecodeText(std::string_view text) {
    // Separators count towards the length, so "41", a blank and "42" with a line break after it
    // (CR, LF) give three bytes, the last one zero.
    std::string out(text.size() / 2, '\0');
    if (!out.empty()) HexDecodeBuffer(text, out.data(), static_cast<std::int64_t>(out.size()));
    return out;
}

std::string Base64DecodeText(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    if (text.empty()) return {};
    // count what decodes: alphabet characters only
    std::int64_t chars = 0;
    const auto& t = Table().Value;
    for (unsigned char c : text)
        if (t[c] >= 0) ++chars;
    // Matches what Base64DecodeBuffer writes: 6 characters give 3 + 1 = 4 bytes, 7 give 5, and 5
    // give 3 because the lone one is dropped.
    std::int64_t bytes = chars / 4 * 3 + (chars % 4 >= 2 ? chars % 4 - 1 : 0);
    out.resize(static_cast<std::size_t>(bytes));
    if (bytes > 0) Base64DecodeBuffer(text, out.data(), bytes);
    return out;
}

bool HexLineLayout(std::int64_t count, std::int32_t lineLength, std::int64_t& bytesPerLine, std::int64_t& fullLines,
                   std::int64_t& remaining) {
    // An odd line length is rounded down to whole bytes, and a length of 1 fails. With 100 bytes
    // and length 76, a line takes 38 bytes: 2 full lines and 24 bytes remaining.
    bytesPerLine = lineLength / 2;
    if (bytesPerLine <= 0 || count < 0) {
        bytesPerLine = fullLines = remaining = 0;
        return false;
    }
    fullLines = count / bytesPerLine;
    remaining = count % bytesPerLine;
    return true;
}

bool Base64LineLayout(std::int64_t count, std::int32_t lineLength, std::int64_t& bytesPerLine, std::int64_t& fullLines,
                      std::int64_t& remaining) {
    // A line must hold whole groups of four; only then can each line be encoded by itself without
    // "=" in the middle of the text. Length 76 takes 57 bytes.
    if (lineLength <= 0 || lineLength % 4 != 0 || count < 0) {
        bytesPerLine = fullLines = remaining = 0;
        return false;
    }
    bytesPerLine = lineLength / 4 * 3;
    fullLines = count / bytesPerLine;
    remaining = count % bytesPerLine;
    return true;
}

// Any other number, including the -1 of TextEncodingFromName, yields null for both results, which
// the caller has to test before calling.
void GetTextEncoder(std::int32_t encoding, TTextEncoder& encoder, TLineLayout& layout) {
    encoder = encoding == 0 ? HexEncodeToText : encoding == 1 ? Base64EncodeToText : nullptr;
    layout = encoding == 0 ? HexLineLayout : encoding == 1 ? Base64LineLayout : nullptr;
}

void GetTextDecoder(std::int32_t encoding, TBufferDecoder& bufferDecoder, TTextDecoder& textDecoder) {
    bufferDecoder = encoding == 0 ? HexDecodeBuffer : encoding == 1 ? Base64DecodeBuffer : nullptr;
    textDecoder = encoding == 0 ? HexDecodeText : encoding == 1 ? Base64DecodeText : nullptr;
}

std::string WrapText(std::string_view text, std::int64_t n) {
    if (n <= 0 || static_cast<std::int64_t>(text.size()) <= n) return std::string(text);
    std::string out;
    // Enough for every break: 10 characters in lines of 4 reserve 10 + 2 * 2 = 14, exactly the
    // final length. Breaks go between lines, with none after the last.
    out.reserve(text.size() + text.size() / static_cast<std::size_t>(n) * 2);
    for (std::size_t i = 0; i < text.size(); i += static_cast<std::size_t>(n)) {
        if (i) out += "\r\n";
        out.append(text.substr(i, static_cast<std::size_t>(n)));
    }
    return out;
}

std::string RemoveLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}
