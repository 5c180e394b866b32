#pragma once
// Number and text formatting in the program's own rules (not printf's):
//  - Format: "%" ["index:"] ["-"] [width] ["." precision] type, with the types
//    d u x (upper-case hex) e f g n p s; "*" takes width or precision from the
//    arguments; "%%" is a percent sign. A type that does not fit its argument
//    raises EConvertError.
//  - %g is the general format: at most `precision` (default 15) significant
//    digits, no trailing zeros, fixed notation for magnitudes from 0.00001 up
//    to `precision` integer digits, otherwise "1.5E-7" / "2E20".
//  - %e is "-d.dddE+ddd" (precision = total digits, default 15, exponent at
//    least three digits); %f and %n have `precision` decimals (default 2), %n
//    with thousands separators.
// Numbers use the process-wide format settings, which start from the user's
// locale and which tests set explicitly.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// The settings in force. Set them before other threads format numbers.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// The settings of the user's locale (LC_NUMERIC), '.' and ',' when unknown.
TFormatSettings LocaleFormatSettings();

// One argument of Format.
class FormatArg {
public:
    enum class Kind { Int, UInt, Float, Text, Pointer };

    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : FKind(Kind::Int), FInt(v), FBits(sizeof(T) > 4 ? 64 : 32) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
    FormatArg(T v) : FKind(Kind::UInt), FUInt(v), FBits(sizeof(T) > 4 ? 64 : 32) {}
    FormatArg(bool v) : FKind(Kind::Int), FInt(v ? 1 : 0), FBits(32) {}
    FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
    FormatArg(float v) : FKind(Kind::Float), FFloat(v) {}
    FormatArg(const char* v) : FKind(Kind::Text), FText(v ? v : "") {}
    FormatArg(const std::string& v) : FKind(Kind::Text), FText(v) {}
    FormatArg(std::string_view v) : FKind(Kind::Text), FText(v) {}
    FormatArg(const void* v) : FKind(Kind::Pointer), FUInt(reinterpret_cast<std::uintptr_t>(v)), FBits(64) {}

    Kind GetKind() const { return FKind; }
    std::int64_t AsInt() const { return FInt; }
    std::uint64_t AsUInt() const { return FUInt; }
    double AsFloat() const { return FFloat; }
    std::string_view AsText() const { return FText; }
    int Bits() const { return FBits; }

private:
    Kind FKind;
    std::int64_t FInt = 0;
    std::uint64_t FUInt = 0;
    double FFloat = 0;
    std::string_view FText;
    int FBits = 0;
};

std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& settings);

// The directives of a format text in order, each as written ("%5.2f",
// "%0:s"; the type letter in lower case), "%%" left out. A "%" that starts no
// complete directive gives one entry ending in its last character (or
// "%" alone at the end). Two texts whose lists are equal consume the same
// arguments in the same way, so one can stand in for the other.
std::vector<std::string> FormatDirectives(std::string_view format);
bool SameFormatDirectives(std::string_view a, std::string_view b);

// The general float format (see %g) with `precision` significant digits (1..18).
std::string FloatToStrGeneral(double value, int precision, const TFormatSettings& settings);
// FloatToStrGeneral with 15 digits and the settings in force.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

// Text to numbers. Leading and trailing blanks are allowed; integers take an
// optional sign and "$" or "0x" for hexadecimal; the whole 64-bit range is read.
// Bad text or an overflow raises EConvertError ("'x' is not a valid integer value").
std::int64_t StrToInt64(std::string_view text);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
// 32-bit form: a value outside the Integer range raises like bad text.
std::int32_t StrToInt(std::string_view text);
// A float with the settings' decimal separator (a "." is accepted as well when
// the separator is another character), an optional exponent "E" or "e".
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view text, double& value);
