#pragma once
// TGUID: a 16-byte identifier of a class, a kind of event, a tool or a
// parameter. Its text form is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with
// upper-case hexadecimal digits. The empty GUID (all zero) means none.

#include <cstdint>
#include <string>
#include <string_view>

struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::uint8_t D4[8] = {};

    static constexpr TGUID Empty() { return TGUID(); }
    constexpr bool IsEmpty() const { return *this == TGUID(); }
    // Equal when all 16 bytes are equal.
    constexpr bool operator==(const TGUID&) const = default;
};
static_assert(sizeof(TGUID) == 16);

namespace guid_detail {
constexpr int HexDigit(char c) {
    return (c >= '0' && c <= '9') ? c - '0'
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                  : -1;
}
// Parses the text form (digits of either case); false for anything else.
constexpr bool Parse(std::string_view s, TGUID& g) {
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        return false;
    std::uint8_t bytes[16] = {};
    int n = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) continue;
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++i;
    }
    g.D1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           bytes[3];
    g.D2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.D3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int k = 0; k < 8; ++k) g.D4[k] = bytes[8 + k];
    return true;
}
}  // namespace guid_detail

// A GUID constant from its text form, checked at compile time:
//   constexpr TGUID ImageClassId = GuidConstant("{...}");
consteval TGUID GuidConstant(std::string_view text) {
    TGUID g;
    if (!guid_detail::Parse(text, g)) throw "not a GUID in the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    return g;
}

std::string GUIDToString(const TGUID& g);
// Text to GUID; EConvertError for text that is not a GUID in the text form.
TGUID StringToGUID(std::string_view text);
bool TryStringToGUID(std::string_view text, TGUID& g);
