#include "core/XmlParser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SXmlSyntaxError, "XML syntax error in line %d: %s");
RESOURCE_STRING(SXmlEndsInElement, "the document ends inside the element <%s>");
RESOURCE_STRING(SXmlInElement, " in the element <%s>");
RESOURCE_STRING(SXmlEndTagMismatch, "the end tag </%s> does not match the start tag <%s>");
RESOURCE_STRING(SXmlEndTagAlone, "the end tag </%s> has no start tag");

namespace {

// A name as a message shows it: any byte a tag may hold, so bytes that are
// no printable UTF-8 show as "?", and a long name is cut.
std::string XmlParserShownName(std::string_view name) {
    constexpr std::size_t kShownBytes = 64;
    std::string shown;
    if (IsValidUtf8(name)) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (shown.size() >= kShownBytes && (c & 0xC0) != 0x80) return shown + "...";
            shown += c < 0x20 || c == 0x7F ? '?' : char(c);
        }
        return shown;
    }
    for (char c : name.substr(0, kShownBytes)) shown += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ? '?' : c;
    return name.size() > kShownBytes ? shown + "..." : shown;
}

inline bool XmlParserIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name an element's end tags are indexed under: up to its first ">",
// without the blanks before it.
std::string_view EndTagKey(std::string_view name) {
    name = name.substr(0, name.find('>'));
    while (!name.empty() && XmlParserIsSpace(name.back())) name.remove_suffix(1);
    return name;
}

// The names a start tag is indexed under, from its bytes after "<" up to its
// first ">", at most kStartTagKeys: its first word, up to a blank or "/" (for
// another program's name that begins with a blank, "!", "?" or "/", such as
// " /x", "?x" or "/x", whose start tag "</x>" may also be an end tag: its
// blanks and up to the next one, "/" being no end there), up to each further
// word's end ("Exp time"), and all of it without the blanks at its end. An
// empty element's tag ("/" before its ">", not its first byte) only all of
// it: it begins an element only as another program's name "x/".
constexpr int kStartTagKeys = 4;
int StartTagKeys(std::string_view tag, std::string_view (&keys)[kStartTagKeys]) {
    int n = 0;
    auto add = [&](std::string_view key) {
        if (!key.empty() && (n == 0 || key != keys[n - 1])) keys[n++] = key;
    };
    if (tag.size() > 1 && tag.back() == '/') {
        add(EndTagKey(tag));
        return n;
    }
    std::size_t k = 0;
    const bool other =
        !tag.empty() && (XmlParserIsSpace(tag[0]) || tag[0] == '!' || tag[0] == '?' || tag[0] == '/');
    while (k < tag.size() && XmlParserIsSpace(tag[k])) ++k;
    while (k < tag.size() && !XmlParserIsSpace(tag[k]) && (other || tag[k] != '/')) ++k;
    add(tag.substr(0, k));
    for (; k < tag.size() && n < kStartTagKeys - 1; ++k)
        if (XmlParserIsSpace(tag[k]) && k > 0 && !XmlParserIsSpace(tag[k - 1])) add(tag.substr(0, k));
    add(EndTagKey(tag));
    return n;
}

const char* FindText(const char* p, const char* end, std::string_view what) {
    if (p >= end) return nullptr;
    auto* hit = static_cast<const char*>(memmem(p, static_cast<std::size_t>(end - p), what.data(), what.size()));
    return hit;
}

// A reference's replacement: "amp", "#65", "#x41" ...; false when unknown,
// malformed or of a character XML does not allow.
bool ResolveOne(std::string_view ref, std::string& out) {
    if (ref == "amp") return out += '&', true;
    if (ref == "lt") return out += '<', true;
    if (ref == "gt") return out += '>', true;
    if (ref == "apos") return out += '\'', true;
    if (ref == "quot") return out += '"', true;
    if (ref.size() < 2 || ref[0] != '#') return false;
    std::uint32_t cp = 0;
    bool hex = ref[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    if (i >= ref.size()) return false;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (cp > 0x10FFFF) return false;
    }
    // the characters of XML 1.0 (Char)
    if (cp < 0x20 ? cp != 0x9 && cp != 0xA && cp != 0xD : (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return false;
    AppendUtf8(out, cp);
    return true;
}

// Whether the bytes hold an attribute value without quotes ("x=1").
bool UnquotedValue(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (*p != '=') continue;
        const char* v = p + 1;
        while (v < end && XmlParserIsSpace(*v)) ++v;
        if (v < end && *v != '"' && *v != '\'') return true;
    }
    return false;
}

// How far the bytes of a tag beginning at `tag` may run: a name or tag
// longer than that is no tag.
constexpr std::size_t kMaxTagBytes = 4096;

// Whether every quoted attribute value in the bytes closes within them.
bool QuotesClosed(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (*p != '=') continue;
        const char* v = p + 1;
        while (v < end && XmlParserIsSpace(*v)) ++v;
        if (v >= end || (*v != '"' && *v != '\'')) continue;
        const char* close = static_cast<const char*>(std::memchr(v + 1, *v, static_cast<std::size_t>(end - v - 1)));
        if (!close) return false;
        p = close;
    }
    return true;
}

// The bytes after a name, read once for all the ">" a tag may end at: where
// a list of attributes may end (at the start of each of its attributes, or
// of the bytes after the last: the list ends there when a ">" does), and the
// quoted values, from the opening quote to the closing one (or `end`).
struct TRestShape {
    std::vector<const char*> ListEnds;
    std::vector<std::pair<const char*, const char*>> Quoted;
};

TRestShape ShapeOfRest(const char* k, const char* end) {
    TRestShape shape;
    // as TXmlParser::ReadAttributes reads a list of attributes up to `end`
    for (const char* p = k;;) {
        while (p < end && XmlParserIsSpace(*p)) ++p;
        shape.ListEnds.push_back(p);
        if (p >= end) break;
        while (p < end && !XmlParserIsSpace(*p) && *p != '=') ++p;
        const bool named = p > shape.ListEnds.back();
        while (p < end && XmlParserIsSpace(*p)) ++p;
        if (!named || p >= end || *p != '=') break;
        ++p;
        while (p < end && XmlParserIsSpace(*p)) ++p;
        if (p >= end || (*p != '"' && *p != '\'')) break;
        const char* close = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
        if (!close) break;
        p = close + 1;
    }
    // as QuotesClosed reads the values
    for (const char* p = k; p < end; ++p) {
        if (*p != '=') continue;
        const char* v = p + 1;
        while (v < end && XmlParserIsSpace(*v)) ++v;
        if (v >= end || (*v != '"' && *v != '\'')) continue;
        const char* close = static_cast<const char*>(std::memchr(v + 1, *v, static_cast<std::size_t>(end - v - 1)));
        shape.Quoted.emplace_back(v, close ? close : end);
        if (!close) break;
        p = close;
    }
    return shape;
}

// The level of the rest from the shape's start to `gt` (before its end): 2 a
// list of attributes, 1 no value open, 0 a value open.
int LevelAt(const TRestShape& shape, const char* gt) {
    if (std::binary_search(shape.ListEnds.begin(), shape.ListEnds.end(), gt)) return 2;
    auto after = std::upper_bound(shape.Quoted.begin(), shape.Quoted.end(), gt,
                                  [](const char* at, const auto& quoted) { return at <= quoted.first; });
    return after != shape.Quoted.begin() && gt <= std::prev(after)->second ? 0 : 1;
}

bool IsRefNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

}  // namespace

std::string XmlResolveReferences(std::string_view text, bool* invalid) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // a reference runs over the bytes a reference may hold; a "&" before
        // anything else is text
        std::size_t end = amp + 1;
        while (end < text.size() && end - amp <= 32 && IsRefNameByte(text[end])) ++end;
        const bool closed = end < text.size() && text[end] == ';';
        if (closed && ResolveOne(text.substr(amp + 1, end - amp - 1), out)) {
            i = end + 1;
            continue;
        }
        // "&#..." cut off or naming no character, "&name;" not known
        if (invalid && end > amp + 1 && (closed || text[amp + 1] == '#')) *invalid = true;
        out += '&';
        i = amp + 1;
    }
    return out;
}

void TXmlParser::LoadFromBuffer(const char* buffer, std::size_t length) {
    // The bytes are scanned as they are: what a name or text holds is judged
    // for that name or text alone, by the tree reader.
    if (!buffer) length = 0;
    FBegin = buffer;
    FEnd = buffer + length;
    StartScan();
}

void TXmlParser::StartScan() {
    FPos = FBegin;
    if (FEnd - FPos >= 3 && std::memcmp(FPos, "\xEF\xBB\xBF", 3) == 0) FPos += 3;  // a byte-order mark
    FPart = ptNone;
    FName = {};
    FAttr.clear();
    FStart = FFinal = nullptr;
    FOpen.clear();
    FRootDone = false;
    FEnded = 0;
    FRepairs.clear();
    FReadAt = FLiteralAt = nullptr;
}

void TXmlParser::Fail(std::string what, const char* at) const {
    int line = 1;
    for (const char* p = FBegin; p < at && p < FEnd; ++p)
        if (*p == '\n') ++line;
    const bool endsEarly = what.starts_with("the document ends");
    // the element the fault is in, unless the text names it already
    if (!FOpen.empty() && what.find('<') == std::string::npos)
        what += Format(LoadResString(SXmlInElement), {XmlParserShownName(FOpen.back())});
    EXmlError e(Format(LoadResString(SXmlSyntaxError), {line, what}));
    e.Offset = at ? std::min(at, FEnd) - FBegin : -1;
    e.EndsEarly = endsEarly;
    throw e;
}

std::string_view TXmlParser::ScanName(const char*& p, bool attribute) {
    const char* s = p;
    // A name runs to a blank, the tag's end or, for an attribute, its "=":
    // whatever else it holds ("Exp(s)", "Gain[]", control or 8-bit bytes, a
    // name XML does not allow) the tree keeps it under a safe form instead of
    // losing the document.
    while (p < FEnd && !XmlParserIsSpace(*p) && *p != '>' && !(*p == '/' && p + 1 < FEnd && p[1] == '>') &&
           !(attribute && *p == '='))
        ++p;
    return std::string_view(s, static_cast<std::size_t>(p - s));
}

bool TXmlParser::Scan() {
    FAttr.clear();
    FName = {};
    FEnded = 0;
    FRepairs.clear();
    return ScanPart();
}

bool TXmlParser::ScanPart() {
    if (FPos >= FEnd) {
        if (!FOpen.empty()) Fail(Format(LoadResString(SXmlEndsInElement), {XmlParserShownName(FOpen.back())}), FEnd);
        FPart = ptNone;
        return false;
    }
    if (*FPos != '<' || FPos == FLiteralAt) {
        ScanContent(FPos);
        if (FPart == ptNone) return false;
        return true;
    }
    if (FEnd - FPos < 2) {
        if (FOpen.empty() && FRootDone) {
            FPos = FEnd;
            FPart = ptNone;
            return false;
        }
        FLiteralAt = FPos;
        ScanContent(FPos);
        return true;
    }
    switch (FPos[1]) {
    case '/': ScanEndTag(); break;
    case '!':
    case '?': ScanMarkup(); break;
    default:
        if (FReadAt == FPos) {
            TakeTag(FRead);
        } else {
            const TTagReading reading = ReadTag(FPos, false);
            if (reading.Part == ptNone && !FRootDone && FOpen.empty() &&
                !std::memchr(FPos, '>', static_cast<std::size_t>(FEnd - FPos)))
                Fail("the document ends inside a tag", FPos);
            if (reading.Part == ptNone) {
                FLiteralAt = FPos;
                ScanContent(FPos);
            } else {
                TakeTag(reading);
            }
        }
        break;
    }
    return FPart != ptNone || ScanPart();
}

// Text from `from` up to the next "<" that begins a tag.
void TXmlParser::ScanContent(const char* from) {
    const char* next = from;
    const char* search = from == FLiteralAt ? from + 1 : from;
    for (;;) {
        next = static_cast<const char*>(std::memchr(search, '<', static_cast<std::size_t>(FEnd - search)));
        if (!next) {
            next = FEnd;
            break;
        }
        if (TagAt(next)) break;
        search = next + 1;
    }
    if (next > from && (from == FLiteralAt || std::memchr(from, '<', static_cast<std::size_t>(next - from))))
        FRepairs.push_back({TXmlRepair::LessThanAsText, {}});
    if (FRootDone && FOpen.empty()) {
        // after the root, a zero byte ends the text (the end of a
        // zero-terminated text, with what its buffer held beyond it)
        if (std::memchr(from, 0, static_cast<std::size_t>(next - from))) {
            FPos = FEnd;
            FPart = ptNone;
            return;
        }
    }
    FStart = from;
    FFinal = next - 1;
    FPos = next;
    FPart = ptContent;
}

// Whether the "<" at p begins a tag or other markup (false: it is text).
bool TXmlParser::TagAt(const char* p) {
    if (p + 1 >= FEnd) return false;
    if (p[1] == '!' || p[1] == '?') return true;
    // a tag ends with a ">"
    if (!std::memchr(p + 1, '>', static_cast<std::size_t>(TagLimit(p) - p - 1))) return false;
    if (p[1] == '/') return true;
    if (!FRootDone && FOpen.empty()) return true;
    FRead = ReadTag(p, false);
    FReadAt = p;
    return FRead.Part != ptNone;
}

const char* TXmlParser::TagLimit(const char* tag) const {
    return static_cast<std::size_t>(FEnd - tag) > kMaxTagBytes ? tag + kMaxTagBytes : FEnd;
}

void TXmlParser::IndexEndTags() const {
    if (!FIndexed) {
        FIndexed = true;
        // the first ">" not before p, looked for once for all the "<" before it
        const char* gt = FBegin;
        for (const char* p = FBegin; p < FEnd;) {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(FEnd - p)));
            if (!lt || lt + 1 >= FEnd) break;
            p = lt + 1;
            if (*p != '/') continue;
            if (gt < p) gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(FEnd - p)));
            if (!gt) break;
            const char* last = gt;
            while (last > p + 1 && XmlParserIsSpace(last[-1])) --last;
            FEndTags[std::string_view(p + 1, static_cast<std::size_t>(last - p - 1))].push_back(lt);
        }
    }
}

void TXmlParser::IndexStartTags() const {
    if (!FStartIndexed) {
        FStartIndexed = true;
        const char* gt = FBegin;  // as in IndexEndTags
        for (const char* p = FBegin; p < FEnd;) {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(FEnd - p)));
            if (!lt || lt + 1 >= FEnd) break;
            p = lt + 1;
            if (gt < p) gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(FEnd - p)));
            if (!gt) break;
            // no reading of a tag looks beyond its limit for its ">": a
            // longer one begins no element
            if (static_cast<std::size_t>(gt - lt) >= kMaxTagBytes) continue;
            std::string_view keys[kStartTagKeys];
            for (int i = 0, n = StartTagKeys(std::string_view(p, static_cast<std::size_t>(gt - p)), keys); i < n; ++i)
                FStartTags[keys[i]].push_back(lt);
        }
    }
}

bool TXmlParser::ShorterEnds(std::string_view rest, const char* endTag) const {
    // rest: ">", blanks, "<" and a name
    std::size_t i = 1;
    while (i < rest.size() && XmlParserIsSpace(rest[i])) ++i;
    if (rest.empty() || rest[0] != '>' || i >= rest.size() || rest[i] != '<') return false;
    const std::size_t from = ++i;
    if (from >= rest.size() || rest[from] == '>') return false;
    // Well-formed, the document names no element with "><" in it: whatever
    // follows (a start tag, a comment, an instruction) is the shorter's.
    if (WellFormed()) return true;
    // The element the tag begins is ended after it, as are the open elements
    // of its name, for one of the names the tag may hold (StartTagKeys: the
    // tag up to its first ">", the end tag's own where the rest holds none).
    // An empty element ends where it begins, unless it is the start tag of
    // another program's name "x/" with end tags "</x/>"; a comment's or an
    // instruction's "name" has no end tags: it begins no element; "</x>"
    // begins one of the name "/x" only where end tags "<//x>" come for it,
    // else it is an end tag.
    const std::size_t gt = rest.find('>', from);
    std::string_view keys[kStartTagKeys];
    const int keyCount = StartTagKeys(rest.substr(from, gt == std::string_view::npos ? gt : gt - from), keys);
    IndexEndTags();
    IndexStartTags();
    // the tags of a name in an index after EndTag
    auto after = [&](const std::unordered_map<std::string_view, std::vector<const char*>>& index,
                     std::string_view name) -> std::ptrdiff_t {
        auto it = index.find(name);
        if (it == index.end()) return 0;
        return it->second.end() - std::upper_bound(it->second.begin(), it->second.end(), endTag);
    };
    for (int k = 0; k < keyCount; ++k) {
        const std::string_view child = keys[k];
        const std::ptrdiff_t ends = after(FEndTags, child);
        if (ends == 0) continue;
        const std::ptrdiff_t open =
            std::count_if(FOpen.begin(), FOpen.end(), [&](std::string_view name) { return EndTagKey(name) == child; });
        if (ends >= after(FStartTags, child) + open) return true;
    }
    return false;
}

bool TXmlParser::WellFormed() const {
    if (FFormChecked) return FWellFormed;
    FFormChecked = true;
    auto nameByte = [](char c) {
        return !XmlParserIsSpace(c) && !std::strchr("<>/=!?\"'&;", c) && c != 0;
    };
    auto name = [&](const char*& p) -> std::string_view {
        const char* s = p;
        if (p >= FEnd || !nameByte(*p) || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) return {};
        while (p < FEnd && nameByte(*p)) ++p;
        return std::string_view(s, static_cast<std::size_t>(p - s));
    };
    auto blanks = [&](const char*& p) {
        const char* s = p;
        while (p < FEnd && XmlParserIsSpace(*p)) ++p;
        return p > s;
    };
    // past the end of a comment, an instruction or CDATA, which holds no "<"
    // (such bytes the scanner may read as tags: the document is taken as
    // another program's)
    auto skipTo = [&](const char*& p, std::string_view end) {
        for (; p + end.size() <= FEnd && *p != '<'; ++p)
            if (std::memcmp(p, end.data(), end.size()) == 0) {
                p += end.size();
                return true;
            }
        return false;
    };
    std::vector<std::string_view> open;
    bool root = false;
    for (const char* p = FBegin; p < FEnd;) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(FEnd - p)));
        // after the root, a zero byte ends the document (a zero-terminated text)
        if (!lt || (root && open.empty() && std::memchr(p, 0, static_cast<std::size_t>(lt - p)))) break;
        p = lt + 1;
        if (p >= FEnd) return false;
        if (*p == '?') {
            // a processing instruction: its target a name
            ++p;
            if (name(p).empty() || p >= FEnd || (!XmlParserIsSpace(*p) && *p != '?') || !skipTo(p, "?>")) return false;
        } else if (static_cast<std::size_t>(FEnd - p) >= 3 && std::memcmp(p, "!--", 3) == 0) {
            p += 3;
            if (!skipTo(p, "-->")) return false;
        } else if (static_cast<std::size_t>(FEnd - p) >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
            if (open.empty()) return false;
            p += 8;
            if (!skipTo(p, "]]>")) return false;
        } else if (*p == '!') {
            // a document type: no internal part ("[") is read
            const char* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(FEnd - p)));
            if (!gt || root || std::memchr(p, '[', static_cast<std::size_t>(gt - p))) return false;
            p = gt + 1;
        } else if (*p == '/') {
            ++p;
            const std::string_view n = name(p);
            blanks(p);
            if (n.empty() || p >= FEnd || *p != '>' || open.empty() || open.back() != n) return false;
            ++p;
            open.pop_back();
        } else {
            const std::string_view n = name(p);
            if (n.empty() || (open.empty() && root)) return false;
            for (;;) {
                const bool blank = blanks(p);
                if (p >= FEnd) return false;
                if (*p == '>' || *p == '/') break;
                // an attribute: a name, "=", a quoted value without "<"
                if (!blank || name(p).empty()) return false;
                blanks(p);
                if (p >= FEnd || *p != '=') return false;
                ++p;
                blanks(p);
                if (p >= FEnd || (*p != '"' && *p != '\'')) return false;
                const char* close = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(FEnd - p - 1)));
                if (!close || std::memchr(p + 1, '<', static_cast<std::size_t>(close - p - 1))) return false;
                p = close + 1;
            }
            if (*p == '/') {
                if (++p >= FEnd || *p != '>') return false;
            } else {
                open.push_back(n);
            }
            ++p;
            root = true;
        }
    }
    FWellFormed = root && open.empty();
    return FWellFormed;
}

const char* TXmlParser::EndTagAhead(std::string_view name, const char* from) const {
    IndexEndTags();
    const std::string_view key = EndTagKey(name);
    auto it = FEndTags.find(key);
    if (it == FEndTags.end()) return nullptr;
    const auto& at = it->second;
    int tries = 0;
    for (auto i = std::lower_bound(at.begin(), at.end(), from); i != at.end() && tries < 16; ++i, ++tries) {
        const char* p = *i + 2;
        if (static_cast<std::size_t>(FEnd - p) < name.size() || std::memcmp(p, name.data(), name.size()) != 0) continue;
        p += name.size();
        while (p < FEnd && XmlParserIsSpace(*p)) ++p;
        if (p < FEnd && *p == '>') return *i;
    }
    return nullptr;
}

// The attributes between p and end: with `repairs` null, true only for a
// list of attributes (name="value" or name='value', blanks between); else
// reads what it can and reports the rest.
bool TXmlParser::ReadAttributes(const char* p, const char* end, std::vector<TXmlAttr>* out,
                                std::vector<TXmlRepair>* repairs, std::vector<TXmlRepair>* refs) const {
    auto add = [&](std::string_view name, std::string_view raw) {
        if (!out) return;
        TXmlAttr a;
        a.Name = name;
        bool invalid = false;
        a.Value = raw.find('&') == std::string_view::npos ? std::string(raw) : XmlResolveReferences(raw, &invalid);
        if (invalid && refs) refs->push_back({TXmlRepair::BadReference, std::string(name)});
        out->push_back(std::move(a));
    };
    for (;;) {
        while (p < end && XmlParserIsSpace(*p)) ++p;
        if (p >= end) return true;
        const char* s = p;
        while (p < end && !XmlParserIsSpace(*p) && *p != '=') ++p;
        std::string_view name(s, static_cast<std::size_t>(p - s));
        const char* q = p;
        while (q < end && XmlParserIsSpace(*q)) ++q;
        if (name.empty() || q >= end || *q != '=') {
            if (!repairs) return false;
            if (name.empty()) {  // "=value": the value goes with the missing name
                p = q + 1;
                while (p < end && XmlParserIsSpace(*p)) ++p;
                const char* v = p;
                if (p < end && (*p == '"' || *p == '\'')) {
                    const char* close = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
                    p = close ? close + 1 : end;
                } else {
                    while (p < end && !XmlParserIsSpace(*p)) ++p;
                }
                repairs->push_back({TXmlRepair::AttributeLeftOut, "=" + std::string(v, static_cast<std::size_t>(p - v))});
            } else {
                repairs->push_back({TXmlRepair::AttributeLeftOut, std::string(name)});
            }
            continue;
        }
        p = q + 1;
        while (p < end && XmlParserIsSpace(*p)) ++p;
        if (p < end && (*p == '"' || *p == '\'')) {
            const char quote = *p++;
            const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
            if (close) {
                add(name, std::string_view(p, static_cast<std::size_t>(close - p)));
                p = close + 1;
                continue;
            }
            if (!repairs) return false;
            --p;  // no closing quote: read as a value without quotes
        }
        if (!repairs) return false;
        const char* v = p;
        while (p < end && !XmlParserIsSpace(*p)) ++p;
        add(name, std::string_view(v, static_cast<std::size_t>(p - v)));
        repairs->push_back({TXmlRepair::AttributeUnquoted, std::string(name)});
    }
}

TXmlParser::TTagReading TXmlParser::ReadTag(const char* tag, bool ended) const {
    // The readings are those of each ">" within the tag's limit (up to
    // kMaxEnds of them) and, for each, of each name from the tag's start to a
    // word's end before it or to that ">" (up to kMaxWords of them), in that
    // order. Only a name whose end tag comes counts; the work is kept to those
    // that may:
    //  - a name without ">" (it stops before the first ">") has the end tags
    //    indexed under it, each one its own: they are looked up once per name;
    //  - a name with ">" in it is indexed under its bytes up to the first ">"
    //    (the same for all of them), so it is looked up only when an end tag
    //    indexed there repeats the tag's bytes at least as far as the name;
    //  - once the best reading is a list of attributes, a ">" beyond its end
    //    tag can give no better one (its end tags are all further on).
    constexpr int kMaxEnds = 64, kMaxWords = 32, kMaxTries = 16;
    IndexEndTags();
    const char* const limit = TagLimit(tag);
    const char* const c = tag + 1;

    // the ">" of the tag, found as they are needed
    const char* ends[kMaxEnds];
    int endCount = 0;
    bool endsDone = false;
    auto endAt = [&](int i) -> const char* {
        while (endCount <= i && !endsDone) {
            const char* from = endCount ? ends[endCount - 1] + 1 : c;
            const char* gt = endCount < kMaxEnds && from < limit
                                 ? static_cast<const char*>(std::memchr(from, '>', static_cast<std::size_t>(limit - from)))
                                 : nullptr;
            if (gt) ends[endCount++] = gt;
            else endsDone = true;
        }
        return i < endCount ? ends[i] : nullptr;
    };
    // the ends of the first words: a blank after a byte that is none
    const char* words[kMaxWords];
    int wordCount = 0;
    const char* wordsScanned = c + 1;
    auto wordsTo = [&](const char* to) {
        for (; wordsScanned < to && wordCount < kMaxWords; ++wordsScanned)
            if (XmlParserIsSpace(*wordsScanned) && !XmlParserIsSpace(wordsScanned[-1])) words[wordCount++] = wordsScanned;
        if (wordCount == kMaxWords) wordsScanned = limit;
    };
    using TEnds = std::vector<const char*>;
    auto endTagsOf = [&](const char* k) -> const TEnds* {
        auto it = FEndTags.find(std::string_view(c, static_cast<std::size_t>(k - c)));
        return it == FEndTags.end() ? nullptr : &it->second;
    };
    // a name without ">": its first end tag after `gt`, from a place that only moves on
    struct TNamed {
        bool Looked = false;
        const TEnds* At = nullptr;
        std::size_t Next = 0;
    };
    TNamed named[kMaxWords];
    auto firstAfter = [](const TEnds& at, std::size_t& next, const char* gt) -> const char* {
        while (next < at.size() && at[next] <= gt) ++next;
        return next < at.size() ? at[next] : nullptr;
    };
    auto wordEndTag = [&](int w, const char* gt) -> const char* {
        TNamed& n = named[w];
        if (!n.Looked) {
            n.Looked = true;
            n.At = endTagsOf(words[w]);
            if (n.At) n.Next = static_cast<std::size_t>(std::upper_bound(n.At->begin(), n.At->end(), gt) - n.At->begin());
        }
        return n.At ? firstAfter(*n.At, n.Next, gt) : nullptr;
    };

    const char* const gt0 = endAt(0);
    TTagReading best;
    const char* bestEnd = nullptr;
    int bestLevel = -1;
    // a word's rest, weighed again at a later ">": read once, when its level decides
    std::unique_ptr<TRestShape> shapes[kMaxWords];
    auto consider = [&](const char* k, const char* gt, const char* endTag, int shaped) {
        const std::string_view name(c, static_cast<std::size_t>(k - c));
        // one end tag read as two names: the longer, or the shorter where a
        // start tag follows it whose element ends; else the higher level;
        // else the nearer end tag. The level is read only where it decides.
        int decided = -1;
        if (best.Part == ptNone) decided = 1;
        else if (endTag == bestEnd && name.size() != best.Name.size())
            decided = (name.size() > best.Name.size()) !=
                      ShorterEnds(name.size() > best.Name.size() ? name.substr(best.Name.size())
                                                                 : best.Name.substr(name.size()),
                                  endTag);
        else if (bestLevel == 2 && endTag >= bestEnd) decided = 0;
        if (decided == 0) return;
        // 2: a list of attributes; 1: no list, but no value open at the
        // tag's end; 0: a value whose quote does not close
        int level;
        if (shaped >= 0) {
            if (!shapes[shaped]) {
                endAt(kMaxEnds - 1);
                shapes[shaped] = std::make_unique<TRestShape>(ShapeOfRest(k, ends[endCount - 1] + 1));
            }
            level = LevelAt(*shapes[shaped], gt);
        } else {
            level = ReadAttributes(k, gt, nullptr, nullptr, nullptr) ? 2 : QuotesClosed(k, gt) ? 1 : 0;
        }
        const bool strict = level == 2;
        if (decided < 0 && !(level != bestLevel ? level > bestLevel : endTag < bestEnd)) return;
        best = {ptStartTag, name, k, gt, gt + 1, strict};
        bestEnd = endTag;
        bestLevel = level;
    };

    if (gt0) {
        // names with ">": the end tags indexed under the bytes up to the first one
        const char* last0 = gt0;
        while (last0 > c && XmlParserIsSpace(last0[-1])) --last0;
        const TEnds* beyond = endTagsOf(last0);
        if (beyond && beyond->empty()) beyond = nullptr;
        std::size_t beyondNext = 0;
        // how far each of those repeats the tag's bytes, and the most within the tries at a ">"
        std::vector<int> repeats;
        std::size_t repeatsFrom = 0;
        auto repeatOf = [&](std::size_t i) {
            if (repeats.empty()) repeatsFrom = i;
            if (i - repeatsFrom >= repeats.size()) repeats.resize(i - repeatsFrom + 1, -1);
            int& r = repeats[i - repeatsFrom];
            if (r < 0) {
                const char* p = (*beyond)[i] + 2;
                const std::size_t most = std::min(static_cast<std::size_t>(limit - c), static_cast<std::size_t>(FEnd - p));
                std::size_t n = 0;
                while (n < most && p[n] == c[n]) ++n;
                r = static_cast<int>(n);
            }
            return static_cast<std::size_t>(r);
        };
        if (beyond) beyondNext = static_cast<std::size_t>(std::upper_bound(beyond->begin(), beyond->end(), gt0) - beyond->begin());
        wordsTo(gt0);
        int namedWords = 0;  // words that end before the first ">"
        while (namedWords < wordCount && words[namedWords] < gt0) ++namedWords;

        for (int e = 0;; ++e) {
            const char* gt = endAt(e);
            if (!gt) break;
            if (best.Part != ptNone && bestLevel == 2 && gt >= bestEnd) break;
            if (e > 0) {
                // whether any name may still find its end tag
                bool may = beyond && firstAfter(*beyond, beyondNext, gt);
                for (int w = 0; w < namedWords && !may; ++w) may = wordEndTag(w, gt) != nullptr;
                if (!may) break;
            }
            const char* last = gt;
            while (last > c && XmlParserIsSpace(last[-1])) --last;
            if (last <= c) continue;
            wordsTo(last);
            std::size_t reach = 0;  // how far a name with ">" may run to have its end tag
            bool reachKnown = false;
            auto reachAt = [&] {
                if (!reachKnown && beyond) {
                    reachKnown = true;
                    const std::size_t first = static_cast<std::size_t>(
                        std::upper_bound(beyond->begin(), beyond->end(), gt) - beyond->begin());
                    for (std::size_t i = first; i < beyond->size() && i < first + kMaxTries; ++i)
                        reach = std::max(reach, repeatOf(i));
                }
                return reach;
            };
            auto nameEndTag = [&](const char* k) -> const char* {
                if (k <= gt0) {  // the tag's name up to its first ">": looked up once
                    const TEnds* at = endTagsOf(k);
                    if (!at) return nullptr;
                    auto i = std::upper_bound(at->begin(), at->end(), gt);
                    return i == at->end() ? nullptr : *i;
                }
                if (!beyond) return nullptr;
                if (static_cast<std::size_t>(k - c) > reachAt()) return nullptr;
                return EndTagAhead(std::string_view(c, static_cast<std::size_t>(k - c)), gt + 1);
            };
            int count = 0;
            for (int w = 0; w < wordCount && words[w] < last && count < kMaxWords; ++w, ++count) {
                // the names further on (and the one to this ">") are longer
                // still: when none of them may have its end tag, none is asked
                if (words[w] > gt0 && (!beyond || static_cast<std::size_t>(words[w] - c) > reachAt())) {
                    count = kMaxWords;
                    break;
                }
                const char* endTag = words[w] < gt0 ? wordEndTag(w, gt) : nameEndTag(words[w]);
                if (endTag) consider(words[w], gt, endTag, e > 0 ? w : -1);
            }
            if (count < kMaxWords)
                if (const char* endTag = nameEndTag(last)) consider(last, gt, endTag, -1);
        }
    }
    if (best.Part != ptNone && best.Strict) return best;
    // empty-element tags: a name and attributes, else (a name of another
    // program with blanks or an "=" in it) named by all of it; values without
    // quotes are read as attributes
    TTagReading empty;
    // at the tag's first ">" only, and no "<" before it: else it would take
    // in what follows; nor after a blank: "x < y/>" is a text (a start tag of
    // a name beginning with a blank is one only when its end tag comes)
    if (const char* gt = gt0; gt && !std::memchr(c, '<', static_cast<std::size_t>(gt - c)) && !XmlParserIsSpace(*c) &&
                              gt[-1] == '/' && gt - 1 > c) {
        const char* k = c;
        while (k < gt - 1 && XmlParserIsSpace(*k)) ++k;
        while (k < gt - 1 && !XmlParserIsSpace(*k)) ++k;
        const bool strict = ReadAttributes(k, gt - 1, nullptr, nullptr, nullptr);
        if (!strict && !UnquotedValue(k, gt - 1)) {
            const char* last = gt - 1;
            while (last > k && XmlParserIsSpace(last[-1])) --last;
            k = last;
        }
        empty = {ptEmptyTag, std::string_view(c, static_cast<std::size_t>(k - c)), k, gt - 1, gt + 1, strict};
    }
    // an empty-element tag of a name and attributes, unless a start tag
    // whose name runs beyond it finds its end tag
    if (empty.Part != ptNone && (best.Part == ptNone || (empty.Strict && best.End <= empty.End))) return empty;
    if (best.Part != ptNone || ended) return best;
    // The root's start tag is one whatever follows (a document cut short
    // says so); any other tag whose end tag never comes is text.
    if (FRootDone || !FOpen.empty() || !gt0) return best;
    const char* gt = gt0;
    const char* k = c;
    while (k < gt && XmlParserIsSpace(*k)) ++k;
    while (k < gt && !XmlParserIsSpace(*k)) ++k;
    return {ptStartTag, std::string_view(c, static_cast<std::size_t>(k - c)), k, gt, gt + 1,
            ReadAttributes(k, gt, nullptr, nullptr, nullptr)};
}

void TXmlParser::TakeTag(const TTagReading& reading) {
    const char* tag = FPos;
    if (reading.Name.empty()) Fail("an element without a name", tag);
    if (FRootDone && FOpen.empty()) Fail("a second root element", tag);
    ReadAttributes(reading.Rest, reading.RestEnd, &FAttr, reading.Strict ? nullptr : &FRepairs, &FRepairs);
    if (reading.Part == ptStartTag) {
        if (FOpen.size() >= static_cast<std::size_t>(MaxXmlDepth)) Fail("elements nested too deeply", tag);
        FOpen.push_back(reading.Name);
    } else if (FOpen.empty()) {
        FRootDone = true;
    }
    FPart = reading.Part;
    FName = reading.Name;
    FPos = reading.End;
}

void TXmlParser::ScanEndTag() {
    const char* tag = FPos;
    const char* limit = TagLimit(tag);
    // the names this end tag may hold: up to each ">", without the blanks
    // before it; found as they are needed (most end tags end the open
    // element at their first ">")
    constexpr int kMaxNames = 16;
    std::pair<std::string_view, const char*> names[kMaxNames];
    int nameCount = 0;
    bool namesDone = false;
    auto nameAt = [&](int i) -> const std::pair<std::string_view, const char*>* {
        while (nameCount <= i && !namesDone) {
            const char* from = nameCount ? names[nameCount - 1].second + 1 : tag + 2;
            const char* p = nameCount < kMaxNames && from < limit
                                ? static_cast<const char*>(std::memchr(from, '>', static_cast<std::size_t>(limit - from)))
                                : nullptr;
            if (!p) {
                namesDone = true;
                break;
            }
            const char* last = p;
            while (last > tag + 2 && XmlParserIsSpace(last[-1])) --last;
            names[nameCount++] = {std::string_view(tag + 2, static_cast<std::size_t>(last - tag - 2)), p};
        }
        return i < nameCount ? &names[i] : nullptr;
    };
    if (!nameAt(0)) {
        if (FOpen.empty() && FRootDone) {  // what follows the root is not read
            FPos = FEnd;
            FPart = ptNone;
            return;
        }
        FLiteralAt = tag;  // "</" that begins no tag
        ScanContent(tag);
        return;
    }
    auto end = [&](std::string_view name, const char* gt, int count) {
        for (int i = 1; i < count; ++i) FRepairs.push_back({TXmlRepair::NotEnded, std::string(FOpen[FOpen.size() - i])});
        FOpen.resize(FOpen.size() - static_cast<std::size_t>(count));
        if (FOpen.empty()) FRootDone = true;
        FName = name;
        FPart = ptEndTag;
        FEnded = count;
        FPos = gt + 1;
    };
    if (!FOpen.empty())
        for (int i = 0; const auto* n = nameAt(i); ++i)
            if (n->first == FOpen.back()) return end(n->first, n->second, 1);
    // a start tag of a name beginning with "/", when its end tag comes
    if (!FOpen.empty()) {
        const TTagReading reading = ReadTag(tag, true);
        if (reading.Part == ptStartTag) return TakeTag(reading);
    }
    for (std::size_t depth = FOpen.size(); depth-- > 1;)
        for (int i = 0; const auto* n = nameAt(i); ++i)
            if (n->first == FOpen[depth - 1]) return end(n->first, n->second, static_cast<int>(FOpen.size() - depth + 1));
    if (FOpen.empty() && !FRootDone)
        Fail(Format(LoadResString(SXmlEndTagAlone), {XmlParserShownName(names[0].first)}), tag);
    FRepairs.push_back({TXmlRepair::EndTagAlone, std::string(names[0].first)});
    FName = names[0].first;
    FPart = ptSkipped;
    FPos = names[0].second + 1;
}

void TXmlParser::ScanMarkup() {
    const char* at = FPos;
    // an element whose name begins with "!" or "?" ("<!--x>", "<?x>"), when its end tag comes
    if (!FOpen.empty()) {
        const TTagReading reading = ReadTag(at, true);
        if (reading.Part == ptStartTag) return TakeTag(reading);
    }
    std::string_view rest(FPos, static_cast<std::size_t>(FEnd - FPos));
    // markup that never ends: an empty-element tag of such a name, else text
    auto unended = [&](const char* what) {
        if (FOpen.empty() && FRootDone) {  // what follows the root is not read
            FPos = FEnd;
            FPart = ptNone;
            return;
        }
        if (FOpen.empty()) Fail(what, at);
        const TTagReading reading = ReadTag(at, false);
        if (reading.Part != ptNone) return TakeTag(reading);
        FLiteralAt = at;
        ScanContent(at);
    };
    // a section from its opening to its closing text, reported as raw text
    auto section = [&](std::size_t open, std::string_view close, TXmlPartType part, const char* what) {
        const char* end = FindText(FPos + open, FEnd, close);
        if (!end) return unended(what);
        FStart = FPos + open;
        FFinal = end - 1;
        FPart = part;
        FPos = end + close.size();
    };
    if (rest.substr(0, 2) == "<?") {
        const char* close = FindText(FPos + 2, FEnd, "?>");
        if (!close) return unended("the document ends inside a processing instruction");
        const char* p = FPos + 2;
        std::string_view target = ScanName(p);
        FPart = target == "xml" ? ptXmlProlog : ptPI;
        FName = target;
        FPos = close + 2;
    } else if (rest.substr(0, 4) == "<!--") {
        section(4, "-->", ptComment, "the document ends inside a comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
        section(9, "]]>", ptCData, "the document ends inside a CDATA section");
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
        // skipped whole, with its internal subset; nothing in it is used
        const char* p = FPos + 9;
        int brackets = 0;
        for (;;) {
            if (p >= FEnd) return unended("the document ends inside the document type");
            char c = *p;
            if (c == '"' || c == '\'') {
                const char* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(FEnd - p - 1)));
                if (!close) return unended("the document ends inside the document type");
                p = close + 1;
                continue;
            }
            if (c == '<' && FEnd - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                const char* close = FindText(p + 4, FEnd, "-->");
                if (!close) return unended("the document ends inside a comment");
                p = close + 3;
                continue;
            }
            if (c == '[') ++brackets;
            else if (c == ']') --brackets;
            else if (c == '>' && brackets <= 0) break;
            ++p;
        }
        FPart = ptDtdc;
        FPos = p + 1;
    } else {
        // an element whose name begins with "!"
        const TTagReading reading = ReadTag(at, false);
        if (reading.Part == ptNone) return unended("a broken tag");
        TakeTag(reading);
    }
}
