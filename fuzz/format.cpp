// Format on hostile format strings (translations are outside data) and the
// text-to-number readers on arbitrary text (also as scalar values and GUIDs,
// which metadata and settings hold as text), and document names numbered by
// FormatItemName. Format must either give text or
// raise EConvertError, never crash, hang or leak; the readers must take the
// text or refuse it; numbers and GUIDs written with the program's own formats
// read back as the same value.
//
// Input: one byte choosing the number settings, four bytes choosing the kinds
// of four arguments, then the format string (also the text the readers get).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/AgentInterfaces.h"
#include "core/AnsiStringUtils.h"
#include "core/GuidDefs.h"
#include "core/ScalarDefs.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Format.h"

namespace {

const TFormatSettings kSettings[] = {{'.', ','}, {',', '.'}, {',', ' '}, {'.', '\''}};

FormatArg MakeArg(std::uint8_t choice, const std::string& text) {
    static const double kFloats[] = {0.0, -0.0, 0.5, 2.5, -1e-300, 1e308, 123456.789, 4.9e-324, NAN, INFINITY, -INFINITY};
    switch (choice % 8) {
        case 0: return static_cast<std::int32_t>(INT32_MIN + choice);
        case 1: return static_cast<std::int64_t>(INT64_MIN) + choice;
        case 2: return static_cast<std::uint64_t>(UINT64_MAX - choice);
        case 3: return static_cast<std::int32_t>(choice) * 100001;  // also a width or precision via "*"
        case 4: return kFloats[choice % (sizeof kFloats / sizeof *kFloats)];
        case 5: return std::string_view(text);
        case 6: return static_cast<const void*>(&text);
        default: return static_cast<std::uint32_t>(choice) << 20;
    }
}

void CheckNumberReaders(std::string_view text, const TFormatSettings& s) {
    std::int64_t i = 0;
    if (TryStrToInt64(text, i)) {
        if (StrToInt64(text) != i) std::abort();
    } else {
        try {
            (void)StrToInt64(text);
            std::abort();
        } catch (const EConvertError&) {
        }
    }
    try {
        (void)StrToInt(text);
    } catch (const EConvertError&) {
    }
    try {
        (void)AnsiStrToBool(text);
    } catch (const EConvertError&) {
    }
    double d = 0;
    if (TryStrToFloat(text, d, s)) {
        if (!std::isfinite(d)) std::abort();  // no spelling of infinity or NaN is taken
    }
    // what the readers took, written by the program's own formats, reads back
    if (TryStrToInt64(Format("%d", {i}, s), i) == false) std::abort();
    double back = 0;
    if (std::isfinite(d)) {
        if (!TryStrToFloat(FloatToStrGeneral(d, 17, s), back, s) || back != d) std::abort();
        if (!TryStrToFloat(Format("%e", {d}, s), back, s)) std::abort();
        if (!TryStrToFloat(Format("%.18f", {d}, s), back, s)) std::abort();
    }
}

// Text into each kind of scalar: it is taken or changes nothing, and a taken
// value is shown again as text.
void CheckScalarsAndGuids(std::string_view text) {
    for (TScalar s : {SInteger(7), SReal(7), SComplex(7, 1), SColor(7, 8, 9)}) {
        s.SetString(0, text);
        (void)s.ToString(0);
        s.SetAnsiString(0, text);
        (void)s.ToAnsiString(0);
    }
    TGUID g;
    if (TryStringToGUID(text, g)) {
        TGUID back;
        if (!TryStringToGUID(GUIDToString(g), back) || back != g) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const TFormatSettings& s = kSettings[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5);
    {
        const FormatArg a0 = MakeArg(data[1], text), a1 = MakeArg(data[2], text), a2 = MakeArg(data[3], text),
                        a3 = MakeArg(data[4], text);
        try {
            const std::string out = Format(text, {a0, a1, a2, a3}, s);
            (void)out;
        } catch (const EConvertError& e) {
            if (std::strlen(e.what()) == 0) std::abort();  // a reason is always given
        }
    }
    CheckNumberReaders(text, s);
    // a document's name with a number in it: never raises, never interprets the rest
    try {
        const NativeInt number = static_cast<NativeInt>(data[1]) - 128;
        const std::string name = FormatItemName(text, number);
        if (text.find('%') == std::string::npos && name != text + std::to_string(number)) std::abort();
    } catch (...) {
        std::abort();
    }
    {
        const TFormatSettings old = FormatSettings();
        SetFormatSettings(s);
        CheckScalarsAndGuids(text);
        SetFormatSettings(old);
    }
    return 0;
}
