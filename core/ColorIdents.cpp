/*
 * Converts colour values to text and back through one table of value and name pairs, which both
 * functions scan from the top. Writing compares whole 32-bit values and reading compares names, so
 * a name that was written leads back to its own row. A value without a row is written as hex
 * digits, which the reader takes through its integer branch.
 */
#include "core/ColorIdents.h"

#include <cstdint>

#include "platform/text/Format.h"
#include "platform/text/Ansi.h"

namespace {

struct TColorIdent {
    std::uint32_t Value;
    const char* Name;
};

// Sets the top byte, so a system colour is negative as a signed TColor: clBtnFace, 0xFF00000F, is
// -16777201.
constexpr std::uint32_t Sys = 0xFF000000u;

// The first name of a value is the one written.
constexpr TColorIdent Idents[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys | 10, "clActiveBorder"},
    {Sys | 2, "clActiveCaption"},
    {Sys | 12, "clAppWorkSpace"},
    {Sys | 1, "clBackground"},
    {Sys | 15, "clBtnFace"},
    {Sys | 20, "clBtnHighlight"},
    {Sys | 16, "clBtnShadow"},
    {Sys | 18, "clBtnText"},
    {Sys | 9, "clCaptionText"},
    {0x20000000, "clDefault"},
    {Sys | 27, "clGradientActiveCaption"},
    {Sys | 28, "clGradientInactiveCaption"},
    {Sys | 17, "clGrayText"},
    {Sys | 13, "clHighlight"},
    {Sys | 14, "clHighlightText"},
    {Sys | 26, "clHotLight"},
    {Sys | 11, "clInactiveBorder"},
    {Sys | 3, "clInactiveCaption"},
    {Sys | 19, "clInactiveCaptionText"},
    {Sys | 24, "clInfoBk"},
    {Sys | 23, "clInfoText"},
    {Sys | 4, "clMenu"},
    {Sys | 30, "clMenuBar"},
    {Sys | 29, "clMenuHighlight"},
    {Sys | 7, "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {Sys | 0, "clScrollBar"},
    {Sys | 21, "cl3DDkShadow"},
    {Sys | 22, "cl3DLight"},
    {Sys | 5, "clWindow"},
    {Sys | 6, "clWindowFrame"},
    {Sys | 8, "clWindowText"},
};

}  // namespace

std::string ColorToString(TColor Color) {
    // Unsigned, so that a system colour compares with its row and the shifts below bring in zeros.
    const auto value = static_cast<std::uint32_t>(Color);
    for (const TColorIdent& c : Idents)
        if (c.Value == value) return c.Name;
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string s = "$";
    // Highest digit first and leading zeros kept: 0x00123456 gives "$00123456".
    for (int shift = 28; shift >= 0; shift -= 4) s += Hex[(value >> shift) & 15];
    return s;
}

bool TryStringToColor(std::string_view Text, TColor& Color) {
    for (const TColorIdent& c : Idents)
        if (SameTextAscii(Text, c.Name)) {
            Color = static_cast<TColor>(c.Value);
            return true;
        }
    std::int64_t v;
    // The range admits both the signed and the unsigned reading of 32 bits, so "-16777201" and
    // "4278190095" both give clBtnFace. The parse must come first, since v has no value until it
    // succeeds.
    if (!TryStrToInt64(Text, v) || v < INT32_MIN || v > std::int64_t(UINT32_MAX)) return false;
    Color = static_cast<TColor>(static_cast<std::uint32_t>(v));
    return true;
}
