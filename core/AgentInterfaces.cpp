#include "core/AgentInterfaces.h"

#include "platform/text/Format.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the integer conversion "%[-][w][.p]d" (or u, x, in either case)
// at the start of s (at most two digits each for w and p), 0 when s does not
// start with one.
std::size_t IntegerConversionAt(std::string_view s) {
    std::size_t i = 1;  // s[0] is '%'
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]) && digits < 3) ++i, ++digits;
    if (digits > 2) return 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits = 0;
        while (i < s.size() && IsDigit(s[i]) && digits < 3) ++i, ++digits;
        if (digits > 2) return 0;
    }
    if (i < s.size() && std::string_view("dDuUxX").find(s[i]) != std::string_view::npos) return i + 1;
    return 0;
}

}  // namespace

std::string FormatItemName(std::string_view Name, NativeInt Number) {
    for (std::size_t p = Name.find('%'); p != std::string_view::npos; p = Name.find('%', p + 1)) {
        const std::size_t n = IntegerConversionAt(Name.substr(p));
        if (n == 0) continue;
        std::string result(Name.substr(0, p));
        result += Format(Name.substr(p, n), {Number});
        result += Name.substr(p + n);
        return result;
    }
    return std::string(Name) + std::to_string(Number);
}
