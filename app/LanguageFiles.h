#pragma once
// Language files: the translations of the program's resource strings, one
// file per language, in a data-only text format of the program's own.
//
//   Kelvra Language 1
//   Locale=de
//   EnglishName=German
//   NativeName=Deutsch
//   ---
//   # a comment
//   SRibbonHomeTab=START
//   SStatusFrame=Bild %d
//
// The file is UTF-8 (a byte-order mark is allowed), lines end in LF or CR LF.
// The first line is the mark "Kelvra Language 1". The header follows: the
// names "Locale", "EnglishName" and "NativeName", each exactly once and in any
// order, up to the line "---". Then one line per resource string: its
// identifier (a letter or "_", then letters, digits and "_"), "=", and the
// text up to the end of the line, blanks included. In the text "\\" is a
// backslash, "\n" a line break and "\t" a tab; any other "\" is an error.
// Empty lines and lines that begin with "#" are left out everywhere after the
// mark. A locale is a language code of 2 or 3 letters, optionally followed by
// parts of 1 to 8 letters or digits, each after a "-" or "_" ("de",
// "pt-BR"). Names are 1 to 200 bytes without control characters.
//
// A text that is not UTF-8, holds a control character other than a tab or a
// "\" that is no escape costs only itself: it is left out (the English text
// stays) and listed in LeftOut. So does a line after the header that is none
// of the above (no "=", no identifier in front of it) and a line of an
// identifier given before (the first holds): each is listed once. A file is
// refused whole when its header is not UTF-8, holds a control character or a
// line that is no entry, it lacks its mark or a header entry, repeats a
// header entry, or is larger than LanguageFileMaxBytes. Nothing in a file is ever run: it only replaces
// texts, and a text whose format directives differ from the English text's
// is kept out by LoadResString.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/Exceptions.h"

// A language file that cannot be read or is refused.
class ELanguageError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr std::string_view LanguageFileMark = "Kelvra Language 1";
inline constexpr std::string_view LanguageFileExt = ".lang";
inline constexpr std::int64_t LanguageFileMaxBytes = 4 * 1024 * 1024;

struct TLanguageFile {
    std::string Locale;
    std::string EnglishName;
    std::string NativeName;
    std::map<std::string, std::string> Texts;  // identifier -> text
    std::map<std::string, std::string> LeftOut;  // identifier (as shown) -> line and reason
};

// Reads a language file from its bytes; raises ELanguageError naming the line
// and the reason when the file is refused.
TLanguageFile ParseLanguageFile(std::string_view Bytes);
// Reads the file FileName (a regular file of at most LanguageFileMaxBytes);
// raises ELanguageError naming the file and the reason.
TLanguageFile ReadLanguageFile(const std::string& FileName);
// Writes a language file's text (for the program's own tools and tests).
std::string LanguageFileText(const TLanguageFile& File);

// Whether Text is a locale as language files write it.
bool IsLanguageLocale(std::string_view Text);
// Whether Text is a resource-string identifier.
bool IsResourceIdentifier(std::string_view Text);
