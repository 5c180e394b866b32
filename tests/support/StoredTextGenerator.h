#pragma once
// Generated stored texts for the tests of every reader of stored data (trees,
// text tags, language files, settings): names and texts drawn from all 256
// byte values and from valid UTF-8 beyond ASCII, and the rules, written here
// independently of the program's own, that say which of them a reader must
// give back exactly.
//
// The seed is fixed, so a test is the same at every run; the environment
// variable KELVRA_STORED_TEXT_SEEDS=n runs n seeds from the fixed one on,
// KELVRA_STORED_TEXT_SEED=s runs the one seed s (a failure names its seed).

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace StoredText {

constexpr std::uint32_t FixedSeed = 20261216;

inline std::vector<std::uint32_t> Seeds() {
    if (const char* one = std::getenv("KELVRA_STORED_TEXT_SEED"))
        return {static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10))};
    std::uint32_t n = 1;
    if (const char* many = std::getenv("KELVRA_STORED_TEXT_SEEDS")) n = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t i = 0; i < (n ? n : 1); ++i) seeds.push_back(FixedSeed + i);
    return seeds;
}

// The next code point of well-formed UTF-8 at `i` (moving past it), -1 for a
// byte that starts none (overlong forms, surrogates and values beyond
// U+10FFFF are no UTF-8).
inline std::int32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC2 && lead <= 0xDF ? 1 : -1;
    if (extra < 0) return -1;
    std::uint32_t cp = lead & (0x3F >> extra);
    const std::size_t start = i;
    for (int k = 0; k < extra; ++k) {
        if (start + k >= s.size() || (static_cast<unsigned char>(s[start + k]) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(s[start + k]) & 0x3F);
    }
    static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i = start + static_cast<std::size_t>(extra);
    return static_cast<std::int32_t>(cp);
}

inline bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (NextCodePoint(s, i) < 0) return false;
    return true;
}

// A character XML 1.0 allows in text.
inline bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Valid UTF-8 holding only characters XML allows: text every reader must
// give back exactly.
inline bool IsXmlText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::int32_t c = NextCodePoint(s, i);
        if (c < 0 || !IsXmlChar(static_cast<std::uint32_t>(c))) return false;
    }
    return true;
}

inline bool IsNameStart(std::uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// A name as XML 1.0 defines it, in UTF-8.
inline bool IsXmlName(std::string_view s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size();) {
        const bool first = i == 0;
        const std::int32_t c = NextCodePoint(s, i);
        if (c < 0) return false;
        const auto u = static_cast<std::uint32_t>(c);
        const bool ok = IsNameStart(u) || (!first && ((u >= '0' && u <= '9') || u == '-' || u == '.' || u == 0xB7 ||
                                                      (u >= 0x300 && u <= 0x36F) || u == 0x203F || u == 0x2040));
        if (!ok) return false;
    }
    return true;
}

using TByteSet = std::bitset<256>;

inline TByteSet AllBytes() { return TByteSet().set(); }
inline TByteSet Without(TByteSet set, std::string_view bytes) {
    for (char c : bytes) set.reset(static_cast<unsigned char>(c));
    return set;
}

class TGenerator {
public:
    explicit TGenerator(std::uint32_t seed) : FRandom(seed) {}

    std::uint32_t Below(std::uint32_t n) { return n ? std::uniform_int_distribution<std::uint32_t>(0, n - 1)(FRandom) : 0; }
    bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }

    // One character of valid UTF-8 beyond ASCII: 2, 3 or 4 bytes, at times
    // from the ranges where 8-bit text is easily mistaken for it (Latin-1).
    std::string Utf8Char() {
        std::uint32_t c;
        switch (Below(4)) {
            case 0: c = 0xA0 + Below(0x60); break;                  // Latin-1: "µ", "é"
            case 1: c = 0x100 + Below(0x800 - 0x100); break;         // two bytes
            case 2: c = 0x800 + Below(0xD000 - 0x800); break;        // three bytes, below the surrogates
            default: c = 0x10000 + Below(0x10FFFF - 0x10000); break;  // four bytes
        }
        std::string s;
        if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        s += static_cast<char>(0x80 | (c & 0x3F));
        return s;
    }

    // A byte of `allowed` (which must not be empty).
    char Byte(const TByteSet& allowed) {
        for (;;) {
            const auto b = Below(256);
            if (allowed.test(b)) return static_cast<char>(b);
        }
    }

    // A text of 1 to maxLength pieces: ASCII letters, valid UTF-8 beyond
    // ASCII, and any byte of `allowed` (all 256 values unless narrowed). About
    // half of the texts are valid UTF-8 throughout, so both kinds are met often.
    std::string Text(std::size_t maxLength, const TByteSet& allowed = AllBytes()) {
        const std::size_t n = 1 + Below(static_cast<std::uint32_t>(maxLength));
        const bool anyBytes = Chance(50);
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t kind = Below(anyBytes ? 3 : 2);
            if (kind == 0) {
                const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
                const char c = letters[Below(53)];
                s += allowed.test(static_cast<unsigned char>(c)) ? c : Byte(allowed);
            } else if (kind == 1) {
                std::string c = Utf8Char();
                bool fits = true;
                for (char b : c) fits = fits && allowed.test(static_cast<unsigned char>(b));
                s += fits ? c : std::string(1, Byte(allowed));
            } else {
                s += Byte(allowed);
            }
        }
        return s;
    }

private:
    std::mt19937 FRandom;
};

}  // namespace StoredText
