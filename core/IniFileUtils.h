#pragma once
// An INI text read from a stream: sections of keys with string values, names
// compared ignoring ASCII case. It remembers no file and never writes.
//
// The text may be UTF-8 (with or without its byte-order mark), UTF-16 in
// either byte order (with its mark), or 8-bit Windows-1252 when it is not valid
// UTF-8. Lines end in CR LF, LF or CR; each is trimmed of blanks and control
// characters. "[name]" opens a section, "key=value" adds a key (both sides
// trimmed), a line starting with ";" is a comment, anything else is ignored.
// A section named twice continues the first; of a key given twice the first
// counts.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TStream;

class TStreamIniFile {
public:
    TStreamIniFile() = default;
    // An empty INI that then loads the stream.
    explicit TStreamIniFile(TStream& stream);

    // Replaces the contents with the stream's whole text, read from its start.
    // Any error leaves the INI empty and is not reported.
    void LoadFromStream(TStream& stream);
    // The same from the bytes of a text.
    void LoadFromBytes(std::string_view bytes);
    void Clear() { FSections.clear(); }

    bool SectionExists(std::string_view section) const;
    // The value of `ident` in `section`, else `defaultValue`.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;

private:
    // Names are kept folded to lower case (ASCII).
    using TSection = std::unordered_map<std::string, std::string>;
    const TSection* FindSection(std::string_view section) const;
    std::unordered_map<std::string, TSection> FSections;
};

// The bytes of an INI (or any) text as UTF-8, its encoding told by its
// byte-order mark as above.
std::string DecodeTextBytes(std::string_view bytes);
