/*
 * Turns the bytes of an INI text into a map of sections and answers lookups from it. A stream is
 * read whole into memory, its bytes are decoded to UTF-8, and the text is split into lines that
 * fill the section opened last. Names are folded both when stored and when looked up, so the two
 * sides must keep the same folding.
 */
#include "core/IniFileUtils.h"

#include <exception>

#include "platform/io/Stream.h"
#include "platform/text/Ansi.h"

namespace {

// The cast keeps UTF-8 bytes from 0x80 up out of the blanks; where char is signed they would be
// negative and get trimmed.
bool IsIniBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Utf16Bytes(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is dropped: 5 bytes give two code units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return Utf16ToUtf8(text);
}

}  // namespace

std::string DecodeTextBytes(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf8OrAnsiToUtf8(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Utf16Bytes(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16Bytes(bytes.substr(2), true);
    return Utf8OrAnsiToUtf8(bytes);
}

TStreamIniFile::TStreamIniFile(TStream& stream) { LoadFromStream(stream); }

void TStreamIniFile::LoadFromStream(TStream& stream) {
    Clear();
    try {
        const std::int64_t size = stream.Size();
        if (size <= 0) return;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), size);
        LoadFromBytes(bytes);
    } catch (const std::exception&) {
        // Sections added before the exception are discarded, so no half-read text remains.
        Clear();
    }
}

void TStreamIniFile::LoadFromBytes(std::string_view bytes) {
    Clear();
    const std::string text = DecodeTextBytes(bytes);
    TSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // CR LF ends one line: in "a", CR, LF, "b" the CR is at 1, so pos goes to 2 and then past
        // the LF to 3.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            // Creates the section even if no key follows, so SectionExists finds it. The pointer
            // outlives later insertions, because unordered_map does not move its elements when it
            // rehashes.
            current = &FSections[Folded(name)];
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys ahead of the first section header have no owner and are dropped.
        if (!current || eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // try_emplace keeps an earlier value of the same key. Only the first "=" divides the line,
        // so "a=b=c" stores "b=c" under "a".
        current->try_emplace(Folded(key), Trim(line.substr(eq + 1)));
    }
}

const TStreamIniFile::TSection* TStreamIniFile::FindSection(std::string_view section) const {
    const auto it = FSections.find(Folded(section));
    return it == FSections.end() ? nullptr : &it->second;
}

bool TStreamIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

std::string TStreamIniFile::ReadString(std::string_view section, std::string_view ident,
                                       std::string_view defaultValue) const {
    if (const TSection* s = FindSection(section)) {
        const auto it = s->find(Folded(ident));
        if (it != s->end()) return it->second;
    }
    return std::string(defaultValue);
}
