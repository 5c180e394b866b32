/*
 * Turns numbers and text into strings by a format text, and reads integers and floats back from
 * text. Format walks the format text once, takes arguments in order and hands each value to a
 * helper for its type; the float helpers all get their digits from RoundDigits, so they share one
 * rounding rule. Separators come from one process-wide settings object, filled from the user's
 * locale on first use, unless the caller passes its own. The Try functions report bad text by
 * returning false, while the other readers and Format raise EConvertError with a text built by
 * ErrorText, which itself calls Format.
 */
#include "platform/text/Format.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>

#include "platform/base/Exceptions.h"
#include "platform/text/ResourceStrings.h"

// ErrorText supplies exactly one text argument, so each of these has a single %s. A replacement
// text that asks for another type or a second argument makes ErrorText fall back to the English
// one.
RESOURCE_STRING(SInvalidFormat, "Format '%s' invalid or incompatible with argument");
RESOURCE_STRING(SArgumentMissing, "No argument for format '%s'");
RESOURCE_STRING(SInvalidInteger, "'%s' is not a valid integer value");
RESOURCE_STRING(SInvalidFloat, "'%s' is not a valid floating point value");

namespace {

// The static is built on the first call, so even a first SetFormatSettings loads the locale before
// overwriting it. The reference is to the shared object itself and no lock guards later writes.
TFormatSettings& Settings() {
    static TFormatSettings settings = LocaleFormatSettings();
    return settings;
}

// The decimal digits of a finite |value| rounded half away from zero to
// `keep` significant digits: value ≈ 0.Digits × 10^Exponent. Rounding is done
// on a 41-digit expansion, so ties such as 0.25 → 0.3 round up, as on screen.
struct Rounded {
    std::string Digits;  // `keep` digits (none when keep is 0 and it rounds down)
    int Exponent;        // digits before the decimal point
};

Rounded RoundDigits(double value, int keep) {
    char buf[80];
    // One digit before the point and 40 after give the 41 digits. The loop below keeps digits
    // only, so whatever decimal point the C locale prints does not matter.
    std::snprintf(buf, sizeof buf, "%.40e", std::fabs(value));
    std::string m;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') m += *p;
    // The printed exponent belongs to d.ddd, while Exponent belongs to 0.ddd, hence the extra 1:
    // 1234.5 prints as 1.2345e+03 and gets Exponent 4.
    Rounded r{{}, std::atoi(p + 1) + 1};
    // Zero has no leading nonzero digit to count from, so it is given one integer digit, as 0.0 ×
    // 10^1.
    if (value == 0) {
        r.Digits.assign(keep > 0 ? keep : 0, '0');
        r.Exponent = 1;
        return r;
    }
    // A negative `keep` means that the value lies more than one place below the last wanted digit,
    // so it cannot round up to it. Digits stays empty, which FixedDigits reads as zero.
    if (keep < 0) return r;
    // Nothing is cut here, so no carry can change Exponent; FixedDigits relies on this when it
    // asks for 64 digits.
    if (keep >= static_cast<int>(m.size())) {
        r.Digits = m + std::string(keep - m.size(), '0');
        return r;
    }
    r.Digits = m.substr(0, keep);
    // The first dropped digit decides alone. A carry runs left over nines: 1.99 kept to 2 digits
    // goes from "19" to "20".
    if (m[keep] >= '5') {
        int i = keep - 1;
        while (i >= 0 && r.Digits[i] == '9') r.Digits[i--] = '0';
        if (i >= 0) {
            ++r.Digits[i];
        } else {
            // Every kept digit was a nine, so the number grows by one place: 9.99 kept to 2 digits
            // becomes "00", then "10" with Exponent 2, which is 10.
            r.Digits.insert(r.Digits.begin(), '1');
            r.Digits.pop_back();
            // With no digits kept, the insert and pop above cancel out. 0.7 at 0 decimals arrives
            // with Exponent 0 and must leave as "1" with Exponent 1.
            if (keep == 0) r.Digits = "1";
            ++r.Exponent;
        }
    }
    return r;
}

// These spellings are for output only: TryStrToFloat refuses them, so such a value does not
// survive being written and read back.
std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Gives `decimals` places after the point, at most 18, and at least one integer digit. `thousands`
// groups the integer part only, and a zero ThousandSeparator turns grouping off.
std::string FixedDigits(double value, int decimals, const TFormatSettings& s, bool thousands) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals > 18) decimals = 18;
    // The inner call finds the exponent before any rounding; adding `decimals` gives the number of
    // significant digits that reach the last wanted place. 1234.5 with 2 decimals has Exponent 4,
    // so 6 digits are kept: "123450".
    Rounded r = RoundDigits(value, value == 0 ? 0 : RoundDigits(value, 64).Exponent + decimals);
    // digit k of the number, counted from the first integer digit of 10^(Exponent-1)
    auto digitAt = [&](int position) {  // position: power of ten
        // Positions outside the kept digits read as '0'. This fills the zeros after the point in
        // 0.05 and covers an empty Digits.
        int index = r.Exponent - 1 - position;
        return (index >= 0 && index < static_cast<int>(r.Digits.size())) ? r.Digits[index] : '0';
    };
    std::string intPart;
    // Starting no lower than the units place gives values below 1 their leading "0".
    for (int pw = std::max(r.Exponent - 1, 0); pw >= 0; --pw) intPart += digitAt(pw);
    std::string frac;
    for (int k = 1; k <= decimals; ++k) frac += digitAt(-k);
    if (thousands && s.ThousandSeparator) {
        std::string grouped;
        int count = 0;
        for (auto it = intPart.rbegin(); it != intPart.rend(); ++it, ++count) {
            // Counting from the right, a separator goes in before every third digit except at the
            // very front: "1234567" becomes "1,234,567".
            if (count && count % 3 == 0) grouped.insert(grouped.begin(), s.ThousandSeparator);
            grouped.insert(grouped.begin(), *it);
        }
        intPart = grouped;
    }
    // The sign depends on the rounded digits, so -0.001 with 2 decimals is "0.00" and not "-0.00".
    // Empty Digits count as zero too.
    bool allZero = r.Digits.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !allZero) ? "-" : "";
    out += intPart;
    if (!frac.empty()) {
        out += s.DecimalSeparator;
        out += frac;
    }
    return out;
}

std::string Exponential(double value, int precision, const TFormatSettings& s) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    Rounded r = RoundDigits(value, precision);
    int exponent = value == 0 ? 0 : r.Exponent - 1;
    std::string out = value < 0 ? "-" : "";
    out += r.Digits[0];
    if (precision > 1) {
        out += s.DecimalSeparator;
        out.append(r.Digits, 1, std::string::npos);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + ebuf;
}

// The text of one of Format's own errors. The text in force comes from the
// language table, which is outside data: when it does not fit its argument,
// formatting it would raise again, and again, so it gets one try and the
// English text, in which the argument is put by hand, stands in.
std::string ErrorText(const TResourceString& rs, std::string_view arg) {
    // Set while the try below runs. If Format raises there, it calls ErrorText again, and that
    // inner call skips the try and uses the English text, which ends the recursion. Each thread
    // has its own flag, and both ways out of the try must clear it.
    thread_local bool inErrorText = false;
    if (!inErrorText) {
        inErrorText = true;
        try {
            // Fresh default settings keep error texts independent of the process-wide settings.
            std::string text = Format(LoadResString(rs), {arg}, TFormatSettings{});
            inErrorText = false;
            return text;
        } catch (...) {
            inErrorText = false;
        }
    }
    std::string text = rs.Default;
    // Only the first %s is replaced, and plain replacement cannot raise a format error, whatever
    // `arg` contains.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

// Being noreturn lets Format call this in a branch without handling what follows. `spec` is the
// piece of the format text read so far, quoted in the message.
[[noreturn]] void InvalidFormat(std::string_view spec) { throw EConvertError(ErrorText(SInvalidFormat, spec)); }

// Bytes of the first `count` characters of UTF-8 text (all of it when it has fewer).
std::size_t Utf8Prefix(std::string_view text, std::size_t count) {
    // The loop stops at the first byte of the character after the last wanted one; `count` drops
    // only on bytes that begin a character. For "aéb" and 2 it returns 3, since "é" takes two
    // bytes.
    std::size_t i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count-- == 0) break;
    return i;
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The largest width or precision, written or taken from the arguments.
constexpr long long kMaxWidth = 1000000;

std::string Hex(std::uint64_t v, int minDigits) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    std::string s(buf, n);
    // The size is compared as int because minDigits is -1 when no precision was written; an
    // unsigned comparison would turn that into a huge width.
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    return s;
}

// The minimum applies to the digits without the sign, so -5 with 3 digits is "-005". Taking
// magnitude and sign apart lets the lowest 64-bit value through.
std::string DecimalText(std::uint64_t magnitude, bool negative, int minDigits) {
    std::string s = std::to_string(magnitude);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    return negative ? "-" + s : s;
}

// Control characters such as tabs and line ends count as blanks too. The unsigned casts keep UTF-8
// bytes above 0x7F from comparing as negative and being trimmed.
std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    return t;
}

}  // namespace

// The reference shows later SetFormatSettings calls as well; copy the settings where they must
// stay fixed.
const TFormatSettings& FormatSettings() { return Settings(); }

void SetFormatSettings(const TFormatSettings& settings) { Settings() = settings; }

TFormatSettings LocaleFormatSettings() {
    TFormatSettings s;
    try {
        // The empty name selects the user's locale; the constructor throws when the system cannot
        // supply it, which leads to the catch below.
        std::locale user("");
        const auto& np = std::use_facet<std::numpunct<char>>(user);
        if (np.decimal_point()) s.DecimalSeparator = np.decimal_point();
        char t = np.thousands_sep();
        // A separator beyond ASCII would be one byte of a longer character and would break the
        // UTF-8 output, so the default stays instead.
        if (t && t != s.DecimalSeparator && static_cast<unsigned char>(t) < 0x80) s.ThousandSeparator = t;
        // The default ',' can clash with a decimal ',' just read, for example when the locale's
        // own thousands separator was refused above. The two must differ for the numbers to be
        // readable, so the thousands separator becomes '.'.
        if (s.ThousandSeparator == s.DecimalSeparator) s.ThousandSeparator = s.DecimalSeparator == ',' ? '.' : ',';
    } catch (...) {
        // no usable locale: keep the defaults
    }
    return s;
}

namespace {

// Rounded to `precision` significant digits, a value near the largest double
// can pass it ("1.79769313486232E308"), and no reader takes the text: such a
// value needs the 17 digits that give it exactly.
int ReadablePrecision(double value, int precision) {
    // Below 1e308 rounding cannot pass the largest double, so the trial reading is needed only
    // near the top of the range. 17 significant digits are enough to identify any double.
    if (precision >= 17 || std::fabs(value) < 1e308) return precision;
    Rounded r = RoundDigits(value, precision);
    // The trial text has a '.' whatever the settings say, because from_chars accepts no other
    // decimal point.
    std::string text = r.Digits.substr(0, 1) + "." + r.Digits.substr(1) + "e" + std::to_string(r.Exponent - 1);
    double back = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), back, std::chars_format::general);
    return ec == std::errc() ? precision : 17;
}

}  // namespace

std::string FloatToStrGeneral(double value, int precision, const TFormatSettings& s) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    // Handled early because the digit trimming below needs a nonzero digit. Negative zero also
    // gives plain "0".
    if (value == 0) return "0";
    precision = ReadablePrecision(value, precision);
    // The choice of notation uses the exponent after rounding: 999999999999999.9 at 15 digits
    // carries over to Exponent 16 and is written "1E15".
    Rounded r = RoundDigits(value, precision);
    std::size_t count = r.Digits.find_last_not_of('0') + 1;
    // A view into r.Digits without its trailing zeros; `r` must stay unchanged while it is used.
    std::string_view digits(r.Digits.data(), count);
    const int n = static_cast<int>(count);
    std::string out = value < 0 ? "-" : "";
    // fixed notation from 0.00001 up to `precision` integer digits
    if (r.Exponent >= -4 && r.Exponent <= precision) {
        // Below 1, a negative Exponent is the number of zeros after the point: 0.00125 has
        // Exponent -2 and digits "125", so "0." is followed by "00" and "125".
        if (r.Exponent <= 0) {
            out += '0';
            out += s.DecimalSeparator;
            out.append(-r.Exponent, '0');
            out += digits;
        } else if (n <= r.Exponent) {
            // A whole number gets back the zeros trimmed above: 1200 has digits "12" and Exponent
            // 4, so two zeros are added.
            out += digits;
            out.append(r.Exponent - n, '0');
        } else {
            out += digits.substr(0, r.Exponent);
            out += s.DecimalSeparator;
            out += digits.substr(r.Exponent);
        }
        return out;
    }
    // Unlike Exponential, this form drops trailing zeros and writes the exponent without a plus
    // sign or padding.
    out += digits[0];
    if (n > 1) {
        out += s.DecimalSeparator;
        out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(r.Exponent - 1);
    return out;
}

std::string FloatToStr(double value) { return FloatToStrGeneral(value, 15, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) { return FloatToStrGeneral(value, 15, settings); }

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    return Format(format, args, FormatSettings());
}

// Arguments hold views of their texts, so the strings passed in must live until the call returns.
// Arguments left over at the end are ignored.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> argList, const TFormatSettings& s) {
    const FormatArg* args = argList.begin();
    const std::size_t argCount = argList.size();
    std::string out;
    out.reserve(fmt.size() + 16);
    // An index such as "1:" moves this counter, and later directives go on from there: after
    // "%1:s" a plain "%s" takes argument 2, counted from 0.
    std::size_t next = 0;  // the next argument
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // The text from the "%" to the current character, for error messages; the min keeps it
        // inside the format when the scan has reached the end.
        auto spec = [&] { return fmt.substr(start, std::min(i + 1, fmt.size()) - start); };
        // Width, precision and value all draw from the same counter, so "%*.*f" takes three
        // arguments in that order.
        auto takeArg = [&]() -> const FormatArg& {
            if (next >= argCount) throw EConvertError(ErrorText(SArgumentMissing, spec()));
            return args[next++];
        };
        // a number, or "*" for one taken from the arguments; -1 when absent
        auto number = [&]() -> long long {
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const FormatArg& a = takeArg();
                // the same limit as for a written number; a negative one counts as none
                if (a.GetKind() == FormatArg::Kind::Int && a.AsInt() <= kMaxWidth) return a.AsInt() < 0 ? -1 : a.AsInt();
                if (a.GetKind() == FormatArg::Kind::UInt && a.AsUInt() <= std::uint64_t(kMaxWidth))
                    return static_cast<long long>(a.AsUInt());
                InvalidFormat(spec());
            }
            long long v = -1;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                v = (v < 0 ? 0 : v) * 10 + (fmt[i] - '0');
                // Checking after each digit also keeps `v` from overflowing on a long run of
                // digits.
                if (v > kMaxWidth) InvalidFormat(spec());
                ++i;
            }
            return v;
        };
        // The first number may be an index or a width, and only a following ':' tells. In "%1:8d"
        // the 1 becomes the index and 8 is read afterwards as the width; in "%8d" the 8 is the
        // width itself.
        long long first = number();
        if (i < fmt.size() && fmt[i] == ':') {  // argument index
            ++i;
            // A ':' without a number, as in "%:d", means argument 0.
            if (first < 0) first = 0;
            next = static_cast<std::size_t>(first);
            first = -1;
        }
        bool left = false;
        if (first < 0 && i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        long long width = first >= 0 ? first : number();
        long long precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = number();
            // A bare "." counts as precision 0, so "%.f" writes no decimals; -1 stays for a
            // precision not given at all, for which each type has its own default.
            if (precision < 0) precision = 0;
        }
        if (i >= fmt.size()) InvalidFormat(fmt.substr(start));
        char type = static_cast<char>(fmt[i] | 0x20);  // ASCII lower case
        // Taken only after width and precision, since a "*" in either must use up its argument
        // first.
        const FormatArg& a = takeArg();
        std::string piece;
        using K = FormatArg::Kind;
        switch (type) {
            case 'd':
                if (a.GetKind() == K::Int) {
                    std::int64_t v = a.AsInt();
                    // Negating in unsigned arithmetic gives the right magnitude even for the
                    // lowest 64-bit value, whose positive counterpart does not fit a signed one.
                    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                    piece = DecimalText(mag, v < 0, static_cast<int>(precision));
                } else if (a.GetKind() == K::UInt) {
                    piece = DecimalText(a.AsUInt(), false, static_cast<int>(precision));
                } else {
                    InvalidFormat(spec());
                }
                break;
            case 'u':
                if (a.GetKind() == K::Int) {
                    std::uint64_t v = static_cast<std::uint64_t>(a.AsInt());
                    // The argument was widened to 64 bits with its sign. Cutting it back makes an
                    // int of -1 print as 4294967295; types narrower than 32 bits are also treated
                    // as 32.
                    if (a.Bits() == 32) v &= 0xFFFFFFFFu;
                    piece = DecimalText(v, false, static_cast<int>(precision));
                } else if (a.GetKind() == K::UInt) {
                    piece = DecimalText(a.AsUInt(), false, static_cast<int>(precision));
                } else {
                    InvalidFormat(spec());
                }
                break;
            case 'x':
                if (a.GetKind() == K::Int) {
                    std::uint64_t v = static_cast<std::uint64_t>(a.AsInt());
                    // As for 'u': an int of -1 gives FFFFFFFF, and a 64-bit -1 gives sixteen F's.
                    if (a.Bits() == 32) v &= 0xFFFFFFFFu;
                    piece = Hex(v, static_cast<int>(precision));
                } else if (a.GetKind() == K::UInt) {
                    piece = Hex(a.AsUInt(), static_cast<int>(precision));
                } else {
                    InvalidFormat(spec());
                }
                break;
            case 'p':
                if (a.GetKind() != K::Pointer) InvalidFormat(spec());
                // Pointers have a fixed 16 digits, so a written precision has no effect here.
                piece = Hex(a.AsUInt(), 16);
                break;
            case 's':
                if (a.GetKind() != K::Text) InvalidFormat(spec());
                // precision counts characters, so a UTF-8 character is never cut
                piece = std::string(a.AsText());
                if (precision >= 0) piece.resize(Utf8Prefix(piece, static_cast<std::size_t>(precision)));
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'n': {
                // Integers are not converted: "%f" with an int argument raises, so callers must
                // pass a double or float.
                if (a.GetKind() != K::Float) InvalidFormat(spec());
                double v = a.AsFloat();
                if (type == 'e')
                    piece = Exponential(v, precision < 0 ? 15 : static_cast<int>(precision), s);
                else if (type == 'g')
                    piece = FloatToStrGeneral(v, precision < 0 ? 15 : static_cast<int>(precision), s);
                else
                    piece = FixedDigits(v, precision < 0 ? 2 : static_cast<int>(precision), s, type == 'n');
                break;
            }
            default:
                InvalidFormat(spec());
        }
        ++i;
        const std::size_t length = Utf8Length(piece);  // width counts characters too
        // An absent width is -1 and pads nothing. A piece longer than the width is kept whole.
        if (width > 0 && static_cast<std::size_t>(width) > length) {
            std::size_t pad = static_cast<std::size_t>(width) - length;
            if (left)
                piece.append(pad, ' ');
            else
                piece.insert(0, pad, ' ');
        }
        out += piece;
    }
    return out;
}

// `value` is written only on success. The sign comes before the base prefix, so "-$10" is -16.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    std::string_view t = TrimBlanks(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // The prefix counts only when something follows it; "0x" alone is read as decimal and
        // fails at the 'x'.
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    std::uint64_t mag = 0;
    // Reading into an unsigned type covers all 64-bit hexadecimal values and makes from_chars
    // refuse a second minus sign. The check on `p` turns down trailing characters.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), mag, base);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    if (base == 16 && !negative) {
        // hexadecimal text may spell the two's complement of a negative value
        value = static_cast<std::int64_t>(mag);
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive: "-9223372036854775808" is
        // accepted, the same digits without the sign are not.
        if (mag > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
        value = static_cast<std::int64_t>(0 - mag);
    } else {
        if (mag > static_cast<std::uint64_t>(INT64_MAX)) return false;
        value = static_cast<std::int64_t>(mag);
    }
    return true;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError(ErrorText(SInvalidInteger, text));
    return v;
}

std::int32_t StrToInt(std::string_view text) {
    std::int64_t v;
    // Remembers whether the text was hexadecimal, since the parsed value no longer shows it.
    bool hex = TrimBlanks(text).find_first_of("$xX") != std::string_view::npos;
    if (TryStrToInt64(text, v)) {
        if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<std::int32_t>(v);
        // Eight hexadecimal digits may spell a negative 32-bit value: "$FFFFFFFF" gives -1, while
        // decimal "4294967295" raises.
        if (hex && v >= 0 && v <= 0xFFFFFFFFll) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    throw EConvertError(ErrorText(SInvalidInteger, text));
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& s) {
    std::string_view t = TrimBlanks(text);
    // The length limit keeps the copy below inside `buf`.
    if (t.empty() || t.size() > 400) return false;
    char buf[512];
    std::size_t n = 0;
    for (char c : t) {
        // Only the decimal separator is translated. Thousands separators are not removed, so
        // "1,234" is refused when the decimal separator is '.'.
        if (c == s.DecimalSeparator) c = '.';
        buf[n++] = c;
    }
    const char* b = buf;
    const char* e = buf + n;
    // from_chars does not take a leading plus, so it is skipped here.
    if (b < e && *b == '+') {
        ++b;
        if (b < e && (*b == '+' || *b == '-')) return false;  // a doubled sign
    }
    // from_chars takes neither "inf" spelled our way nor hex floats; refuse both
    for (const char* q = b; q < e; ++q)
        if (!((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '-' || *q == '+')) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    // Values out of a double's range fail like bad text, and `value` keeps what it had.
    if (ec != std::errc() || p != e) return false;
    value = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& value) { return TryStrToFloat(text, value, FormatSettings()); }

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
    double v;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError(ErrorText(SInvalidFloat, text));
    return v;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

// Finds directives by the characters they may contain and does not check their order or the type
// letter, so it never raises, even on a text that Format would reject.
std::vector<std::string> FormatDirectives(std::string_view fmt) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < fmt.size()) {
        if (fmt[i] != '%') {
            ++i;
            continue;
        }
        const std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            ++i;
            continue;
        }
        // index, alignment, width and precision: digits, "*", ":", "-", "."
        while (i < fmt.size() && ((fmt[i] >= '0' && fmt[i] <= '9') || fmt[i] == '*' || fmt[i] == ':' ||
                                  fmt[i] == '-' || fmt[i] == '.'))
            ++i;
        std::string d(fmt.substr(start, i - start));
        if (i < fmt.size()) {
            char type = fmt[i++];
            // Format ignores the case of the type letter, so "%D" and "%d" must compare equal.
            if (type >= 'A' && type <= 'Z') type = static_cast<char>(type | 0x20);
            d += type;
        }
        out.push_back(std::move(d));
    }
    return out;
}

bool SameFormatDirectives(std::string_view a, std::string_view b) {
    // most texts hold no directive at all
    if (a.find('%') == std::string_view::npos && b.find('%') == std::string_view::npos) return true;
    // The comparison is by spelling and order: "%d" and "%0:d" count as different even where they
    // would take the same argument, so a match is stricter than needed. Differences in "%%" or
    // plain text do not matter.
    return FormatDirectives(a) == FormatDirectives(b);
}
