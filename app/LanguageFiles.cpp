/*
 * Reads a translation file into a TLanguageFile and writes one back as text. ReadLanguageFile
 * loads the bytes under a size limit and passes them to ParseLanguageFile, which splits them into
 * lines, checks the mark, reads the header up to "---" and then takes each later line as an
 * identifier and its escaped text. Faults in the header throw ELanguageError and end the parse,
 * while a fault in a text line puts that line in LeftOut with its reason. LanguageFileText writes
 * the same form, so Escape and LanguageFilesUnescape have to stay inverse to each other.
 */
#include "app/LanguageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SLangNotUtf8, "the file is not UTF-8 text");
RESOURCE_STRING(SLangNotUtf8Text, "the text is not UTF-8");
RESOURCE_STRING(SLangNoMark, "the file is no language file (its first line is not \"%s\")");
RESOURCE_STRING(SLangLine, "line %d: %s");
RESOURCE_STRING(SLangNoHeaderEnd, "the header does not end with \"---\"");
RESOURCE_STRING(SLangMissingEntry, "the header lacks \"%s\"");
RESOURCE_STRING(SLangRepeatedEntry, "\"%s\" is given twice");
RESOURCE_STRING(SLangUnknownEntry, "\"%s\" is no header entry");
RESOURCE_STRING(SLangBadLocale, "\"%s\" is no locale");
RESOURCE_STRING(SLangBadName, "the name is empty, too long or holds control characters");
RESOURCE_STRING(SLangBadLineText, "the line is no \"identifier=text\"");
RESOURCE_STRING(SLangBadEscape, "\"\\%s\" is no escape (\"\\\\\", \"\\n\", \"\\t\")");
RESOURCE_STRING(SLangControl, "the line holds a control character");
RESOURCE_STRING(SLangTooLarge, "the file is larger than %d bytes");
RESOURCE_STRING(SLangNotRegular, "it is not a regular file");
RESOURCE_STRING(SLangFileError, "%s: %s");
RESOURCE_STRING(SLangAgain, " (again in line %d)");
RESOURCE_STRING(SLangNoEquals, " (no \"=\")");

constexpr std::size_t MaxNameBytes = 200;

[[noreturn]] void Refuse(std::string Reason) { throw ELanguageError(std::move(Reason)); }

[[noreturn]] void RefuseLine(std::int64_t Line, const std::string& Reason) {
    Refuse(Format(LoadResString(SLangLine), {Line, Reason}));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control character other than the tab (C0, DEL).
bool HasControl(std::string_view Text) {
    for (char c : Text) {
        // The unsigned cast matters: where char is signed, the bytes of a UTF-8 sequence are
        // negative and would count as below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
    }
    return false;
}

// What a line holds in front of its "=", as a list shows it: printable
// ASCII, any other byte as "?", cut after 40 bytes.
std::string ShownIdentifier(std::string_view Name) {
    std::string shown;
    for (char c : Name.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    if (Name.size() > 40) shown += "...";
    return shown.empty() ? std::string("=") : shown;
}

// HasControl lets the tab through, so it is looked for separately. The limit counts bytes, not
// letters.
bool IsName(std::string_view Text) {
    return !Text.empty() && Text.size() <= MaxNameBytes && !HasControl(Text) && Text.find('\t') == Text.npos;
}

// The text of an escaped value; false (with the reason) for a "\" that is no escape.
bool LanguageFilesUnescape(std::string_view Text, std::string& out, std::string& why) {
    out.clear();
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            out += Text[i];
            continue;
        }
        // A backslash at the very end has no next character; the zero byte then falls to the
        // default branch and is reported as a space.
        const char next = i + 1 < Text.size() ? Text[i + 1] : '\0';
        switch (next) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default:
                why = Format(LoadResString(SLangBadEscape), {std::string(1, next ? next : ' ')});
                return false;
        }
        // Steps over the character just used, so that two backslashes followed by n yield a
        // backslash and an n, not a line break.
        ++i;
    }
    return true;
}

// Keeps each text on one line of the file: a line break inside it would otherwise start a new
// entry.
std::string Escape(std::string_view Text) {
    std::string out;
    for (char c : Text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// Takes two or three letters, then further parts of one to eight letters or digits, each after "-"
// or "_": "en" and "pt-BR" pass, "e" and "en-" do not.
bool IsLanguageLocale(std::string_view Text) {
    std::size_t i = 0;
    while (i < Text.size() && IsLetter(Text[i])) ++i;
    if (i < 2 || i > 3) return false;
    while (i < Text.size()) {
        if (Text[i] != '-' && Text[i] != '_') return false;
        const std::size_t start = ++i;
        while (i < Text.size() && (IsLetter(Text[i]) || IsDigit(Text[i]))) ++i;
        if (i - start < 1 || i - start > 8) return false;
    }
    return true;
}

// Letters, digits and "_" only, no digit first and at most 128 bytes, so a name can never contain
// the "=" that ends it.
bool IsResourceIdentifier(std::string_view Text) {
    if (Text.empty() || !(IsLetter(Text[0]) || Text[0] == '_') || Text.size() > 128) return false;
    for (char c : Text)
        if (!(IsLetter(c) || IsDigit(c) || c == '_')) return false;
    return true;
}

TLanguageFile ParseLanguageFile(std::string_view Bytes) {
    if (static_cast<std::int64_t>(Bytes.size()) > LanguageFileMaxBytes)
        Refuse(Format(LoadResString(SLangTooLarge), {LanguageFileMaxBytes}));
    if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") Bytes.remove_prefix(3);

    // the lines, without their ends
    std::vector<std::string_view> lines;
    // With <= the text after the last line break is a line too, even if empty, so an empty input
    // gives one empty line to test against the mark. The views point into Bytes and are used only
    // during this call.
    for (std::size_t start = 0; start <= Bytes.size();) {
        std::size_t end = Bytes.find('\n', start);
        if (end == Bytes.npos) end = Bytes.size();
        std::string_view line = Bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || lines[0] != LanguageFileMark)
        Refuse(Format(LoadResString(SLangNoMark), {LanguageFileMark}));

    TLanguageFile file;
    bool header = true;
    bool haveLocale = false, haveEnglish = false, haveNative = false;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const auto lineNo = static_cast<std::int64_t>(n + 1);
        if (line.empty() || line[0] == '#') continue;
        // A text that is not UTF-8 or holds a control character costs only
        // itself: it is left out (its English text stays) and listed; the
        // header and the lines' form are the file's and refuse it whole.
        const bool utf8 = IsValidUtf8(line);
        if (header && !utf8) RefuseLine(lineNo, LoadResString(SLangNotUtf8));
        if (header && HasControl(line)) RefuseLine(lineNo, LoadResString(SLangControl));
        if (header && line == "---") {
            header = false;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == line.npos && header) RefuseLine(lineNo, LoadResString(SLangBadLineText));
        // Only the first "=" splits, so a text may contain more. In a body line without one, eq is
        // npos: name becomes the whole line and eq + 1 wraps to 0, which keeps substr in range
        // until the line is left out below.
        const std::string_view name = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (header) {
            bool* seen = name == "Locale"        ? &haveLocale
                         : name == "EnglishName" ? &haveEnglish
                         : name == "NativeName"  ? &haveNative
                                                 : nullptr;
            if (!seen) RefuseLine(lineNo, Format(LoadResString(SLangUnknownEntry), {name}));
            if (*seen) RefuseLine(lineNo, Format(LoadResString(SLangRepeatedEntry), {name}));
            *seen = true;
            if (name == "Locale") {
                if (!IsLanguageLocale(value)) RefuseLine(lineNo, Format(LoadResString(SLangBadLocale), {value}));
                file.Locale = value;
            } else {
                if (!IsName(value)) RefuseLine(lineNo, LoadResString(SLangBadName));
                (name == "EnglishName" ? file.EnglishName : file.NativeName) = value;
            }
            continue;
        }
        // A line of another form costs only itself: it is left out and listed
        // (once, under what it holds in front of its "=").
        if (eq == line.npos || !IsResourceIdentifier(name)) {
            // An identifier alone on its line is listed apart from that
            // identifier's text, which a line of its own may still give.
            std::string shown = ShownIdentifier(name);
            if (IsResourceIdentifier(shown)) shown += LoadResString(SLangNoEquals);
            // emplace keeps the entry already there, so lines with the same shown start are listed
            // under the first one's number.
            file.LeftOut.emplace(std::move(shown), Format(LoadResString(SLangLine), {lineNo, LoadResString(SLangBadLineText)}));
            continue;
        }
        // LeftOut is asked too: an identifier whose first line was faulty is not given by a later
        // good one.
        if (file.Texts.count(std::string(name)) || file.LeftOut.count(std::string(name))) {
            // the first line of an identifier holds
            file.LeftOut.emplace(std::string(name) + Format(LoadResString(SLangAgain), {lineNo}),
                                 Format(LoadResString(SLangLine), {lineNo, Format(LoadResString(SLangRepeatedEntry), {name})}));
            continue;
        }
        std::string text, why;
        if (!utf8) why = LoadResString(SLangNotUtf8Text);
        else if (HasControl(value)) why = LoadResString(SLangControl);
        // Unescaping runs only when the earlier checks found nothing, and its failure fills why
        // for the else branch.
        if (why.empty() && LanguageFilesUnescape(value, text, why)) file.Texts.emplace(name, std::move(text));
        else file.LeftOut.emplace(name, Format(LoadResString(SLangLine), {lineNo, why}));
    }
    if (!haveLocale) Refuse(Format(LoadResString(SLangMissingEntry), {"Locale"}));
    if (!haveEnglish) Refuse(Format(LoadResString(SLangMissingEntry), {"EnglishName"}));
    if (!haveNative) Refuse(Format(LoadResString(SLangMissingEntry), {"NativeName"}));
    // Reached only when the mark is followed by nothing but the three entries, blank lines and
    // comments, since any other line would have been refused above.
    if (header) Refuse(LoadResString(SLangNoHeaderEnd));
    return file;
}

TLanguageFile ReadLanguageFile(const std::string& FileName) {
    auto fail = [&](const std::string& Reason) -> ELanguageError {
        return ELanguageError(Format(LoadResString(SLangFileError), {FileName, Reason}));
    };
    // not blocking: a pipe or device under the name must not stall the program
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw fail(std::strerror(errno));
    std::string bytes;
    try {
        struct stat st {};
        // Asks about the open descriptor, not the name, so the answer is for the very file that is
        // read.
        if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
        if (!S_ISREG(st.st_mode)) throw fail(LoadResString(SLangNotRegular));
        if (st.st_size > LanguageFileMaxBytes)
            throw fail(Format(LoadResString(SLangTooLarge), {LanguageFileMaxBytes}));
        // read no more than the limit allows, whatever the file grew to meanwhile
        bytes.resize(static_cast<std::size_t>(LanguageFileMaxBytes) + 1);
        // The buffer has one byte more than the limit: a file that grew fills it, and the parser's
        // size check then refuses it.
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw fail(std::strerror(errno));
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    try {
        // In a try of its own, so that the file name is put in front of the parser's reasons, and
        // not a second time before those already made by fail.
        return ParseLanguageFile(bytes);
    } catch (const ELanguageError& e) {
        throw fail(e.Message());
    }
}

// Header values go out as they are, because the parser takes them unescaped too; LeftOut is not
// written.
std::string LanguageFileText(const TLanguageFile& File) {
    std::string out(LanguageFileMark);
    out += "\nLocale=" + File.Locale + "\nEnglishName=" + File.EnglishName + "\nNativeName=" + File.NativeName +
           "\n---\n";
    for (const auto& [id, text] : File.Texts) out += id + "=" + Escape(text) + "\n";
    return out;
}
