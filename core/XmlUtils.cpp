#include "core/XmlUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>
#include <utility>

#include "core/AppSettings.h"
#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/TextEncoding.h"
#include "core/XmlParser.h"
#include "core/XmlScan.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SXmlInvalidFloat, "'%s' is not a valid floating point value");
RESOURCE_STRING(SXmlTooDeep, "The XML tree is nested deeper than %d elements and cannot be written");
RESOURCE_STRING(SXmlBadName, "'%s' is not a valid XML name and cannot be written");
RESOURCE_STRING(SXmlNoteAttrLeftOut, "the attribute '%s' of '%s' left out (it has no value)");
RESOURCE_STRING(SXmlNoteAttrTwice, "a second attribute '%s' of '%s' left out");
RESOURCE_STRING(SXmlNoteAttrUnquoted, "the attribute '%s' of '%s' (a value without quotes, read up to a blank)");
RESOURCE_STRING(SXmlNoteAttrReference, "the attribute '%s' of '%s' (a reference that names no character, kept as written)");
RESOURCE_STRING(SXmlNoteEndTagAlone, "an end tag '</%s>' without its element, left out");
RESOURCE_STRING(SXmlNoteNotEnded, "the element '%s' (without an end tag, ended with the element around it)");
RESOURCE_STRING(SXmlNoteLessThan, "the text of '%s' (a '<' that begins no tag, read as text)");
RESOURCE_STRING(SXmlNoteReference, "the text of '%s' (a reference that names no character, kept as written)");
RESOURCE_STRING(SXmlNoteLineBreaks, "the text of '%s' (line breaks left out)");
RESOURCE_STRING(SXmlNoteTooDeep, "the element '%s' and all it holds (nested deeper than %d elements), left out");
RESOURCE_STRING(SXmlNoteRestLost, "the text from line %d on, left out (%s)");
RESOURCE_STRING(SXmlNoteJoined, "the text of '%s' (written in pieces between its elements, read as one)");

namespace {

constexpr std::size_t kLineLength = 80;
constexpr std::string_view kPathSeparators = " >#,;|";
constexpr std::string_view kListSeparators = ",;:/+ ";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at runs of any of `separators`; no empty items.
std::vector<std::string_view> SplitRuns(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(separators, i);
        if (i == std::string_view::npos) break;
        std::size_t j = text.find_first_of(separators, i);
        if (j == std::string_view::npos) j = text.size();
        items.push_back(text.substr(i, j - i));
        i = j;
    }
    return items;
}

std::string_view RawText(PXmlNode node) {
    if (!node || !node->Start || node->nChars <= 0) return {};
    return std::string_view(node->Start, static_cast<std::size_t>(node->nChars));
}

// The stored text, or the raw text when the stored one is empty.
std::string_view StoredText(PXmlNode node) {
    if (!node) return {};
    if (!node->Value.empty()) return node->Value;
    return RawText(node);
}

const TFormatSettings& PointSettings() {
    static const TFormatSettings s{'.', ','};
    return s;
}

// Reading accepts a comma as well as a point (files written on machines whose
// locale used a decimal comma).
const TFormatSettings& EitherSettings() {
    static const TFormatSettings s{',', '.'};
    return s;
}

bool IsAllBlank(std::string_view s) {
    for (char c : s)
        if (!IsXmlBlank(c)) return false;
    return true;
}

// Collects the text and writes it to the stream in large pieces.
class TXmlTextWriter {
public:
    explicit TXmlTextWriter(TStream& stream) : FStream(stream) { FBuffer.reserve(kFlushAt + 256); }
    void Put(std::string_view s) {
        if (s.size() >= kFlushAt) {
            Flush();
            FStream.WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
            return;
        }
        FBuffer.append(s);
        if (FBuffer.size() >= kFlushAt) Flush();
    }
    void Put(char c) {
        FBuffer += c;
        if (FBuffer.size() >= kFlushAt) Flush();
    }
    void Flush() {
        if (!FBuffer.empty()) FStream.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
        FBuffer.clear();
    }

    // The text without line breaks, in lines of 80 characters.
    void PutWrapped(std::string_view text) {
        std::size_t column = 0;
        std::size_t i = 0;
        const std::size_t n = text.size();
        while (i < n) {
            std::size_t j = i;
            while (j < n && !IsLineBreak(text[j])) ++j;
            // the segment [i, j) has no line breaks
            while (i < j) {
                std::size_t k = std::min(kLineLength - column, j - i);
                // never cut inside a UTF-8 sequence: the line ends before it
                if (k < j - i) {
                    while (k > 0 && IsUtf8Continuation(text[i + k])) --k;
                    // nor inside a reference ("&quot;"): a reader sees the break in it
                    const std::string_view line = text.substr(i, k);
                    const std::size_t amp = line.rfind('&');
                    if (amp != std::string_view::npos && line.find(';', amp) == std::string_view::npos &&
                        k - amp < 12 && (amp > 0 || column > 0))
                        k = amp;
                }
                if (k == 0) {
                    Put("\r\n");
                    column = 0;
                    continue;
                }
                Put(text.substr(i, k));
                column += k;
                i += k;
                if (column == kLineLength) {
                    Put("\r\n");
                    column = 0;
                }
            }
            while (i < n && IsLineBreak(text[i])) ++i;
        }
        if (column > 0) Put("\r\n");
    }

    void PutElement(PXmlNode node) {
        std::size_t attrLength = 0;
        for (const auto& a : node->Attr) attrLength += a.Name.size() + a.Value.size() + 4;
        std::string_view text = node->Value;
        std::size_t oneLine = 2 * node->Name.size() + 5 + attrLength + text.size();
        Put('<');
        Put(node->Name);
        for (const auto& a : node->Attr) {
            Put(' ');
            Put(a.Name);
            Put("=\"");
            Put(a.Value);
            Put('"');
        }
        Put('>');
        if (node->Nodes.empty() && (oneLine < kLineLength || text.empty())) {
            Put(text);
        } else {
            Put("\r\n");
            // a blank text before children would read as the layout: its
            // first blank goes as a reference
            if (!node->Nodes.empty() && !text.empty() && IsAllBlank(text)) {
                Put(text[0] == ' ' ? "&#32;" : text[0] == '\t' ? "&#9;" : "");
                text.remove_prefix(text[0] == ' ' || text[0] == '\t' ? 1 : 0);
            }
            PutWrapped(text);
            for (PXmlNode child : node->Nodes) PutElement(child);
        }
        Put("</");
        Put(node->Name);
        Put(">\r\n");
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    TStream& FStream;
    std::string FBuffer;
};

// The next code point of well-formed UTF-8 at `i`, which moves past it; -1
// for bytes that are not UTF-8 (a stray continuation, an overlong or
// truncated form, a surrogate or a value beyond U+10FFFF).
std::int32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    std::uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= text.size() || !IsUtf8Continuation(text[i])) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return static_cast<std::int32_t>(cp);
}

// The first character of an XML 1.0 name (NameStartChar), and any later one
// (NameChar).
bool IsNameStartChar(std::uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name as XML 1.0 defines it (the Name production), in UTF-8.
bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        const bool first = i == 0;
        const std::int32_t c = NextCodePoint(name, i);
        if (c < 0 || !(first ? IsNameStartChar(std::uint32_t(c)) : IsNameChar(std::uint32_t(c)))) return false;
    }
    return true;
}

// Raises EXmlError for the first name of the tree that no reader takes, or
// when the tree has more than `levels` levels (it looks no deeper).
void CheckWritable(PXmlNode node, int levels) {
    if (levels <= 0) throw EXmlError(Format(LoadResString(SXmlTooDeep), {MaxXmlDepth}));
    if (!IsXmlName(node->Name)) throw EXmlError(Format(LoadResString(SXmlBadName), {node->Name}));
    for (const auto& a : node->Attr)
        if (!IsXmlName(a.Name)) throw EXmlError(Format(LoadResString(SXmlBadName), {a.Name}));
    for (PXmlNode child : node->Nodes) CheckWritable(child, levels - 1);
}

}  // namespace

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Text for the tree: cut at a zero character, UTF-8 (each byte that is not
// part of a UTF-8 sequence is taken as ANSI text and converted),
// escaped, and holding only characters that XML 1.0 allows: other control
// characters and the non-characters U+FFFE and U+FFFF become U+FFFD. In an
// attribute value, tab and line breaks become character references, which
// other readers do not turn into blanks; in a text, line breaks become
// character references, which the text form's layout does not hold.
std::string Escape(std::string_view text, bool attribute) {
    std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    std::string converted;
    if (!IsValidUtf8(text)) {
        converted = Utf8OrAnsiToUtf8(text);
        text = converted;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '>': out += "&gt;"; break;
        case '<': out += "&lt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        // line breaks as references, in texts as well: the text form's own
        // line breaks are layout, which the reader leaves out
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += kReplacementCharacter;
            } else if (c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                       (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
                out += kReplacementCharacter;
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A name as UTF-8 (bytes that are not UTF-8 converted from ANSI text).
std::string Utf8Name(std::string_view name) { return IsValidUtf8(name) ? std::string(name) : Utf8OrAnsiToUtf8(name); }

// Notes a name or text that was changed, once, while the list has room.
void NoteForeignName(TXmlForeignNames* foreign, const std::string& name, const std::string& readAs, bool text = false) {
    if (!foreign) return;
    ++foreign->Count;
    for (const TXmlForeignName& f : foreign->Names)
        if (f.Name == name && f.ReadAs == readAs && f.Text == text) return;
    if (foreign->Names.size() < TXmlForeignNames::MaxListed) foreign->Names.push_back({name, readAs, text, {}});
}

// Notes a repair, said whole, once.
void NoteRepair(TXmlForeignNames* foreign, std::string note) {
    if (!foreign) return;
    ++foreign->Count;
    for (const TXmlForeignName& f : foreign->Names)
        if (f.Note == note) return;
    if (foreign->Names.size() < TXmlForeignNames::MaxListed) foreign->Names.push_back({{}, {}, false, std::move(note)});
}

// A name as a note shows it: bytes that are not UTF-8 as 8-bit text.
std::string ShownName(std::string_view name) { return Utf8Name(name); }

// The name a parsed tree keeps for a name as the scanner gives it: UTF-8,
// and one XML allows. A name of bytes that are not UTF-8 is read as 8-bit
// text and listed even when that gives a name XML allows.
std::string ReadName(std::string_view raw, TXmlForeignNames* foreign) {
    const bool utf8 = IsValidUtf8(raw);
    std::string name = utf8 ? std::string(raw) : Utf8OrAnsiToUtf8(raw);
    if (IsXmlName(name)) {
        if (!utf8) NoteForeignName(foreign, name, name);
        return name;
    }
    std::string safe = XmlSafeName(name);
    NoteForeignName(foreign, name, safe);
    return safe;
}

// True when the text is UTF-8 holding only characters XML 1.0 allows.
bool XmlUtilsIsXmlText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::int32_t c = NextCodePoint(text, i);
        if (c < 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}

// What a raw text (escaped as the file holds it) needs before the tree can
// keep it as it is: 1 when it holds "&", "<" or ">" (written again it must be
// escaped the way the writer escapes), 2 when it is no XML text (bytes that
// are not UTF-8, control characters).
int XmlUtilsRawTextNeeds(std::string_view raw) {
    int needs = 0;
    bool high = false;
    for (char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) high = true;
        else if (c == '&' || c == '>' || c == '<') needs = 1;
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return 2;
    }
    if (high && !XmlUtilsIsXmlText(raw)) return 2;
    return needs;
}

// A raw text of the file as the tree keeps it: its references replaced
// (`invalid` set for one that names no character, which stays as written),
// made XML text (bytes that are not UTF-8 taken as 8-bit text, zero and other
// control characters U+FFFD) and escaped again the way the writer escapes.
std::string XmlUtilsSafeRawText(std::string_view raw, bool* invalid = nullptr) {
    std::string text = XmlResolveReferences(raw, invalid);
    for (std::size_t zero = text.find('\0'); zero != std::string::npos; zero = text.find('\0', zero))
        text.replace(zero, 1, kReplacementCharacter);
    return Escape(text, false);
}

}  // namespace

std::string XmlSafeName(std::string_view name) {
    if (IsXmlName(name)) return std::string(name);
    std::string safe;
    safe.reserve(name.size() + 1);
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const std::int32_t c = NextCodePoint(name, i);
        if (c < 0) {
            i = at + 1;  // one byte that is not UTF-8
            safe += '_';
        } else if (safe.empty() && !IsNameStartChar(std::uint32_t(c))) {
            safe += '_';
            if (IsNameChar(std::uint32_t(c))) safe.append(name.substr(at, i - at));
        } else if (IsNameChar(std::uint32_t(c))) {
            safe.append(name.substr(at, i - at));
        } else {
            safe += '_';
        }
    }
    return safe.empty() ? std::string("_") : safe;
}

// Tree building and traversal

PXmlNode XmlNewNode(std::string_view name, std::string_view text, std::int64_t tag) {
    try {
        auto* node = new TXmlNode;
        node->Name = Utf8Name(name);
        node->Value = XmlEscape(text);
        node->Tag = tag;
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PXmlNode XmlAddNode(PXmlNode parent, std::string_view name, std::string_view text, std::int64_t tag) {
    PXmlNode node = XmlNewNode(name, text, tag);
    if (!node || !parent) return node;
    try {
        XmlAppendNode(parent, node);
    } catch (const std::bad_alloc&) {
        XmlFreeNode(node);
        return nullptr;
    }
    return node;
}

void XmlAppendNode(PXmlNode parent, PXmlNode node) {
    if (!parent || !node) return;
    parent->Nodes.push_back(node);
    node->Parent = parent;
}

void XmlDetachNode(PXmlNode node) {
    if (!node || !node->Parent) return;
    auto& siblings = node->Parent->Nodes;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (*it == node) {
            siblings.erase(it);
            node->Parent = nullptr;
            return;
        }
    }
}

void XmlMoveNode(PXmlNode node, PXmlNode newParent) {
    if (!node) return;
    XmlDetachNode(node);
    XmlAppendNode(newParent, node);
}

void XmlReplaceNode(PXmlNode parent, PXmlNode node) {
    if (!parent || !node) return;
    for (PXmlNode child : parent->Nodes) {
        if (XmlCompareNames(child->Name, node->Name) == 0) {
            XmlDeleteNode(child);
            break;
        }
    }
    XmlAppendNode(parent, node);
}

void XmlDeleteNode(PXmlNode node) {
    if (!node) return;
    XmlDetachNode(node);
    XmlFreeNode(node);
}

void XmlFreeNode(PXmlNode node) {
    if (!node) return;
    for (auto it = node->Nodes.rbegin(); it != node->Nodes.rend(); ++it) XmlFreeNode(*it);
    delete node;
}

void XmlClearNodes(PXmlNode node) {
    if (!node) return;
    for (auto it = node->Nodes.rbegin(); it != node->Nodes.rend(); ++it) XmlFreeNode(*it);
    node->Nodes.clear();
}

PXmlNode XmlCloneNode(PXmlNode node) {
    if (!node) return nullptr;
    PXmlNode copy = nullptr;
    try {
        copy = new TXmlNode;
        copy->Name = node->Name;
        copy->Start = node->Start;
        copy->Final = node->Final;
        copy->nChars = node->nChars;
        copy->Value = node->Value;
        copy->Attr = node->Attr;
        copy->Tag = node->Tag;
        copy->Nodes.reserve(node->Nodes.size());
        for (PXmlNode child : node->Nodes) {
            PXmlNode c = XmlCloneNode(child);
            if (!c) throw std::bad_alloc();
            XmlAppendNode(copy, c);
        }
        return copy;
    } catch (const std::bad_alloc&) {
        XmlFreeNode(copy);
        return nullptr;
    }
}

void XmlCopyNodes(PXmlNode source, PXmlNode dest) {
    if (!source || !dest) return;
    for (PXmlNode child : source->Nodes) {
        if (PXmlNode copy = XmlCloneNode(child)) {
            try {
                XmlAppendNode(dest, copy);
            } catch (const std::bad_alloc&) {
                XmlFreeNode(copy);
            }
        }
    }
}

void XmlMergeNodes(PXmlNode source, PXmlNode dest) {
    if (!source || !dest) return;
    for (PXmlNode child : source->Nodes) {
        if (XmlPathExists(dest, child->Name)) continue;
        if (PXmlNode copy = XmlCloneNode(child)) XmlAppendNode(dest, copy);
    }
}

int XmlCompareNames(std::string_view a, std::string_view b) {
    if (XmlIgnoreCase()) return CompareTextAscii(a, b);
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool XmlIsNode(PXmlNode node, std::string_view name) { return node && XmlCompareNames(node->Name, name) == 0; }

PXmlNode XmlFindNode(PXmlNode node, std::string_view name, std::int64_t n) {
    if (!node || n < 0) return nullptr;
    for (PXmlNode child : node->Nodes) {
        if (name.empty() || XmlCompareNames(child->Name, name) == 0) {
            if (n == 0) return child;
            --n;
        }
    }
    return nullptr;
}

std::int32_t XmlCountNodes(PXmlNode node, std::string_view name) {
    if (!node || name.empty()) return 0;
    std::int32_t n = 0;
    for (PXmlNode child : node->Nodes)
        if (XmlCompareNames(child->Name, name) == 0) ++n;
    return n;
}

PXmlNode XmlFindPath(PXmlNode node, std::string_view path, bool create) {
    if (!node || path.empty()) return nullptr;
    bool self = path[0] == '*';
    if (self) path.remove_prefix(1);
    std::vector<std::string_view> names = SplitRuns(path, kPathSeparators);
    std::size_t first = 0;
    if (self) {
        if (names.empty() || XmlCompareNames(names[0], node->Name) != 0) return nullptr;
        first = 1;
    }
    if (first >= names.size()) return nullptr;
    PXmlNode current = node;
    for (std::size_t i = first; i < names.size(); ++i) {
        PXmlNode next = XmlFindNode(current, names[i], 0);
        if (!next && create) next = XmlAddNode(current, names[i]);
        if (!next) return nullptr;
        current = next;
    }
    return current;
}

bool XmlPathExists(PXmlNode node, std::string_view path) { return XmlFindPath(node, path, false) != nullptr; }

// Escaping

std::string XmlEscape(std::string_view text) { return Escape(text, false); }

std::string XmlEscapeAttr(std::string_view text) { return Escape(text, true); }

std::string XmlUnescape(std::string_view text) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    // One pass gives what replacing "&gt;", "&lt;", "&apos;", "&quot;" and then
    // "&amp;" would, letter case of the entity names ignored, and replaces the
    // character references of characters XML allows; others stay as they are.
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&gt;", '>'}, {"&lt;", '<'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&amp;", '&'}};
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, amp));
    std::size_t i = amp;
    while (i < text.size()) {
        if (text[i] != '&') {
            std::size_t next = text.find('&', i);
            if (next == std::string_view::npos) next = text.size();
            out.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        bool matched = false;
        for (const auto& [entity, ch] : kEntities) {
            if (SameTextAscii(text.substr(i, entity.size()), entity)) {
                out += ch;
                i += entity.size();
                matched = true;
                break;
            }
        }
        if (!matched && i + 1 < text.size() && text[i + 1] == '#') {
            const std::size_t semi = text.find(';', i);
            if (semi != std::string_view::npos && semi - i <= 12) {
                std::string one = XmlResolveReferences(text.substr(i, semi - i + 1));
                if (one.empty() || one[0] != '&') {
                    out += one;
                    i = semi + 1;
                    matched = true;
                }
            }
        }
        if (!matched) {
            out += '&';
            ++i;
        }
    }
    return out;
}

// Text and typed values

std::string XmlGetText(PXmlNode node) {
    if (!node) return {};
    return XmlUnescape(StoredText(node));
}

void XmlSetText(PXmlNode node, std::string_view text) {
    if (!node) return;
    node->Value = XmlEscape(text);
}

bool XmlGetBoolean(PXmlNode node) { return XmlGetInteger(node) != 0; }

std::int32_t XmlGetInteger(PXmlNode node) { return StrToInt(node ? std::string_view(node->Value) : std::string_view()); }

std::int64_t XmlGetInt64(PXmlNode node) { return StrToInt64(node ? std::string_view(node->Value) : std::string_view()); }

double XmlGetFloat(PXmlNode node) {
    std::string_view text = node ? std::string_view(node->Value) : std::string_view();
    double value = 0;
    if (!XmlTextToFloat(text, value))
        throw EConvertError(Format(LoadResString(SXmlInvalidFloat), {std::string(text)}, PointSettings()));
    return value;
}

std::string XmlFloatToText(double value) { return FloatToStrGeneral(value, 15, PointSettings()); }

bool XmlTextToFloat(std::string_view text, double& value) {
    if (TryStrToFloat(text, value, EitherSettings())) return true;
    // what the writer writes for values that are not finite
    std::string_view t = text;
    while (!t.empty() && IsXmlBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsXmlBlank(t.back())) t.remove_suffix(1);
    if (SameTextAscii(t, "NAN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    if (!SameTextAscii(t, "INF")) return false;
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
}

void XmlSetInteger(PXmlNode node, std::int64_t value) {
    if (node) node->Value = std::to_string(value);
}

void XmlSetFloat(PXmlNode node, double value) {
    if (node) node->Value = XmlFloatToText(value);
}

void XmlSetIntegerPair(PXmlNode node, std::int32_t a, std::int32_t b) {
    if (node) node->Value = std::to_string(a) + "," + std::to_string(b);
}

TPoint XmlGetPoint(PXmlNode node) {
    TPoint pt;
    if (!node) return pt;
    for (PXmlNode child : node->Nodes) {
        std::int64_t v = 0;
        bool isX = XmlIsNode(child, "x");
        if (!isX && !XmlIsNode(child, "y")) continue;
        if (!TryStrToInt64(child->Value, v) || v < INT32_MIN || v > INT32_MAX) v = 0;
        (isX ? pt.x : pt.y) = static_cast<std::int32_t>(v);
    }
    return pt;
}

void XmlSetPoint(PXmlNode node, TPoint point) {
    if (!node) return;
    XmlClearNodes(node);
    XmlAddNode(node, "x", std::to_string(point.x));
    XmlAddNode(node, "y", std::to_string(point.y));
}

TXmlIntegerList XmlGetIntegerList(PXmlNode node) {
    TXmlIntegerList list;
    if (!node) return list;
    for (std::string_view item : SplitRuns(node->Value, kListSeparators)) {
        std::int64_t v = 0;
        if (!TryStrToInt64(item, v)) v = 0;
        list.push_back(v);
    }
    return list;
}

TXmlFloatList XmlGetFloatList(PXmlNode node) {
    TXmlFloatList list;
    if (!node) return list;
    for (std::string_view item : SplitRuns(node->Value, kListSeparators)) {
        double v = 0;
        if (!XmlTextToFloat(item, v)) v = 0;
        list.push_back(v);
    }
    return list;
}

// Attributes

std::int32_t XmlAddAttr(PXmlNode node, std::string_view name, std::string_view value) {
    if (!node) return -1;
    node->Attr.push_back({Utf8Name(name), XmlEscapeAttr(value)});
    return static_cast<std::int32_t>(node->Attr.size() - 1);
}

std::int32_t XmlIndexOfAttr(PXmlNode node, std::string_view name) {
    if (!node) return -1;
    for (std::size_t i = 0; i < node->Attr.size(); ++i)
        if (XmlCompareNames(node->Attr[i].Name, name) == 0) return static_cast<std::int32_t>(i);
    return -1;
}

bool XmlHasAttr(PXmlNode node, std::string_view name) { return XmlIndexOfAttr(node, name) >= 0; }

std::string XmlGetAttr(PXmlNode node, std::string_view name, std::string_view defaultValue) {
    std::int32_t i = XmlIndexOfAttr(node, name);
    return i < 0 ? std::string(defaultValue) : XmlUnescape(node->Attr[static_cast<std::size_t>(i)].Value);
}

std::string XmlGetAttrText(PXmlNode node, std::string_view name) { return XmlGetAttr(node, name, {}); }

std::string XmlGetAttrByIndex(PXmlNode node, std::int32_t index) {
    if (!XmlIsAttrIndex(node, index)) return {};
    return XmlUnescape(node->Attr[static_cast<std::size_t>(index)].Value);
}

std::int32_t XmlGetAttrInteger(PXmlNode node, std::string_view name) {
    std::int64_t v = 0;
    if (!TryStrToInt64(XmlGetAttrText(node, name), v) || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<std::int32_t>(v);
}

void XmlSetAttrText(PXmlNode node, std::int32_t index, std::string_view value) {
    if (XmlIsAttrIndex(node, index)) node->Attr[static_cast<std::size_t>(index)].Value = XmlEscapeAttr(value);
}

bool XmlIsAttrIndex(PXmlNode node, std::int32_t index) {
    return node && index >= 0 && static_cast<std::size_t>(index) < node->Attr.size();
}

void XmlDeleteAttr(PXmlNode node, std::int32_t index) {
    if (XmlIsAttrIndex(node, index)) node->Attr.erase(node->Attr.begin() + index);
}

void XmlRemoveAttr(PXmlNode node, std::string_view name) { XmlDeleteAttr(node, XmlIndexOfAttr(node, name)); }

// Reading

namespace {

// The repairs of the scanner's current part, for the element `at` (the one
// the part is in, or the element it begins).
void NoteRepairs(const TXmlParser& parser, PXmlNode at, TXmlForeignNames* foreign) {
    if (!foreign) return;
    const std::string element = at ? at->Name : std::string();
    for (const TXmlRepair& r : parser.CurRepairs()) {
        const std::string name = ShownName(r.Name);
        switch (r.Kind) {
        case TXmlRepair::AttributeLeftOut: NoteRepair(foreign, Format(LoadResString(SXmlNoteAttrLeftOut), {name, element})); break;
        case TXmlRepair::AttributeUnquoted: NoteRepair(foreign, Format(LoadResString(SXmlNoteAttrUnquoted), {name, element})); break;
        case TXmlRepair::BadReference: NoteRepair(foreign, Format(LoadResString(SXmlNoteAttrReference), {name, element})); break;
        case TXmlRepair::EndTagAlone: NoteRepair(foreign, Format(LoadResString(SXmlNoteEndTagAlone), {name})); break;
        case TXmlRepair::NotEnded: NoteRepair(foreign, Format(LoadResString(SXmlNoteNotEnded), {name})); break;
        case TXmlRepair::LessThanAsText: NoteRepair(foreign, Format(LoadResString(SXmlNoteLessThan), {element})); break;
        }
    }
}

// An element as a start tag gives it. Names are kept as the writer writes
// them (UTF-8, XML 1.0 names), so a tree that was read can always be written
// again; a name XML does not allow costs only itself: it is kept under a safe
// form, never the tree around it.
PXmlNode ReadElement(std::string_view name, const std::vector<TXmlAttr>& attrs, TXmlForeignNames* foreign) {
    auto* node = new TXmlNode;
    try {
        node->Name = ReadName(name, foreign);
        std::vector<std::string> names;
        names.reserve(attrs.size());
        bool allXml = true;
        for (const auto& a : attrs) {
            const bool utf8 = IsValidUtf8(a.Name);
            names.push_back(utf8 ? std::string(a.Name) : Utf8OrAnsiToUtf8(a.Name));
            allXml = allXml && utf8 && IsXmlName(names.back());
        }
        // Two attributes of one name (the same name, or a new name
        // another attribute has) would make the text ill-formed:
        // the later one is left out.
        std::unordered_set<std::string> taken;
        if (!allXml)
            for (std::size_t i = 0; i < attrs.size(); ++i)
                if (IsValidUtf8(attrs[i].Name) && IsXmlName(names[i])) taken.insert(names[i]);
        std::unordered_set<std::string> seen;
        node->Attr.reserve(attrs.size());
        for (std::size_t i = 0; i < attrs.size(); ++i) {
            if (!allXml && !(IsValidUtf8(attrs[i].Name) && IsXmlName(names[i]))) {
                std::string safe = XmlSafeName(names[i]);
                const bool kept = taken.insert(safe).second;
                NoteForeignName(foreign, names[i], kept ? safe : std::string());
                if (!kept) continue;
                names[i] = std::move(safe);
            }
            if (!seen.insert(names[i]).second) {
                NoteRepair(foreign, Format(LoadResString(SXmlNoteAttrTwice), {names[i], node->Name}));
                continue;
            }
            // attribute values arrive resolved; the tree keeps them escaped
            if (!XmlUtilsIsXmlText(attrs[i].Value)) NoteForeignName(foreign, names[i], {}, true);
            std::string value = attrs[i].Value;
            for (std::size_t zero = value.find('\0'); zero != std::string::npos; zero = value.find('\0', zero))
                value.replace(zero, 1, kReplacementCharacter);
            node->Attr.push_back({std::move(names[i]), XmlEscapeAttr(value)});
        }
    } catch (...) {
        delete node;
        throw;
    }
    return node;
}

// Hangs a child under `current`: blank text before it is the layout of the
// text form, not the element's text.
void AppendChild(PXmlNode current, PXmlNode node) {
    if (current->Nodes.empty() && current->nChars > 0 && current->Value.empty() && IsAllBlank(RawText(current))) {
        current->Start = current->Final = nullptr;
        current->nChars = 0;
    }
    XmlAppendNode(current, node);
}

// A piece of an element's text, escaped as the file holds it; `inBuffer`
// when it is the bytes of the buffer read, which a long text may stay in.
void ReadText(PXmlNode current, std::string_view raw, bool inBuffer, std::int64_t maxContent, bool stripLineBreaks,
              TXmlForeignNames* foreign) {
    if (raw.empty()) return;
    const auto n = static_cast<std::int64_t>(raw.size());
    // A later blank piece (the line break before a child's end tag or
    // after a child) does not replace the element's text.
    if ((!current->Nodes.empty() || current->nChars > 0 || !current->Value.empty()) && IsAllBlank(raw))
        return;
    // Text after a child, when the element has text already, is
    // joined to it, never put in its place.
    const bool joined = !current->Nodes.empty() && (current->nChars > 0 || !current->Value.empty());
    // Each text is judged by itself: one that is no XML text is
    // kept in a safe form and listed, and one holding "&", "<" or
    // ">" has its references replaced and is kept escaped the way
    // the writer escapes, so that what was read writes again as XML.
    const int needs = XmlUtilsRawTextNeeds(raw);
    if (!joined && inBuffer) {
        current->Start = raw.data();
        current->Final = raw.data() + n - 1;
        current->nChars = n;
        if (needs == 0 && maxContent != 0 && n > maxContent) return;  // stays in the buffer
    }
    std::string text;
    if (stripLineBreaks) {
        // The text form's line breaks are layout (the writer
        // writes a text's own as references). A text of one line
        // with line breaks in it is another program's: it says so.
        text.reserve(raw.size());
        for (char c : raw)
            if (!IsLineBreak(c)) text += c;
        if (text.size() != raw.size() && !IsLineBreak(raw.front()) && !IsAllBlank(raw))
            NoteRepair(foreign, Format(LoadResString(SXmlNoteLineBreaks), {current->Name}));
    } else {
        // line ends as XML reads them: CR LF and CR alone are one line feed
        text.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            text += raw[i] == '\r' ? '\n' : raw[i];
        }
    }
    std::string value;
    if (needs == 0) {
        value = std::move(text);
    } else {
        bool invalid = false;
        value = XmlUtilsSafeRawText(text, &invalid);
        if (needs == 2) NoteForeignName(foreign, current->Name, {}, true);
        if (invalid) NoteRepair(foreign, Format(LoadResString(SXmlNoteReference), {current->Name}));
    }
    if (joined) {
        if (current->Value.empty()) current->Value.assign(RawText(current));
        current->Value += value;
        current->Start = current->Final = nullptr;
        current->nChars = 0;
        NoteRepair(foreign, Format(LoadResString(SXmlNoteJoined), {current->Name}));
    } else {
        current->Value = std::move(value);
        // nothing left of it but line breaks: no text, not the raw breaks
        if (current->Value.empty()) {
            current->Start = current->Final = nullptr;
            current->nChars = 0;
        }
    }
}

PXmlNode RecoverDocument(TXmlParser& parser, std::int64_t maxContent, bool stripLineBreaks,
                         TXmlForeignNames* foreign);

std::int64_t CountElements(PXmlNode node) {
    std::int64_t n = 0;
    std::vector<PXmlNode> next;
    if (node) next.push_back(node);
    while (!next.empty()) {
        PXmlNode at = next.back();
        next.pop_back();
        ++n;
        next.insert(next.end(), at->Nodes.begin(), at->Nodes.end());
    }
    return n;
}

// The tree of a well-formed document, built as libxml2 reads it. Character
// data is gathered up to the next tag, so the pieces around comments,
// instructions and CDATA sections are one text; elements nested deeper than
// MaxXmlDepth are left out with all they hold, and listed.
class TTreeBuilder final : public TXmlScanEvents {
public:
    TTreeBuilder(std::int64_t maxContent, bool stripLineBreaks, TXmlForeignNames* foreign)
        : FMaxContent(maxContent), FStrip(stripLineBreaks), FForeign(foreign) {}
    ~TTreeBuilder() override { XmlFreeNode(FRoot); }

    void StartElement(std::string_view name, const std::vector<TXmlAttr>& attrs, std::string_view text,
                      bool inBuffer) override {
        if (FSkipped > 0) {
            ++FSkipped;
            return;
        }
        if (FDepth >= MaxXmlDepth) {
            // the texts on both sides of what is left out are one
            FSkipped = 1;
            FPending.append(text);
            NoteRepair(FForeign, Format(LoadResString(SXmlNoteTooDeep), {ShownName(name), MaxXmlDepth}));
            return;
        }
        Flush(text, inBuffer, true);
        PXmlNode node = ReadElement(name, attrs, FForeign);
        if (!FRoot) FRoot = node;
        else AppendChild(FCurrent, node);
        FCurrent = node;
        ++FDepth;
    }
    void EndElement(std::string_view text, bool inBuffer) override {
        if (FSkipped > 0) {
            --FSkipped;
            return;
        }
        Flush(text, inBuffer, false);
        FCurrent = FCurrent->Parent;
        --FDepth;
        ++FEnded;
    }
    // The text before a tag goes to its element (`child`: before a child,
    // where a blank text before the first one is the text form's layout).
    void Flush(std::string_view text, bool inBuffer, bool child) {
        if (!FPending.empty()) {
            FPending.append(text);
            text = FPending;
            inBuffer = false;
        }
        if (FCurrent && !(child && FCurrent->Nodes.empty() && IsAllBlank(text)))
            ReadText(FCurrent, text, inBuffer, FMaxContent, FStrip, FForeign);
        FPending.clear();
    }
    PXmlNode Take() { return std::exchange(FRoot, nullptr); }
    // The elements read whole, their end tags included.
    std::int64_t Ended() const { return FEnded; }

private:
    std::int64_t FMaxContent;
    bool FStrip;
    TXmlForeignNames* FForeign;
    PXmlNode FRoot = nullptr;
    PXmlNode FCurrent = nullptr;
    int FDepth = 0;
    std::int64_t FEnded = 0;
    int FSkipped = 0;      // the depth inside an element left out
    std::string FPending;  // the text before an element left out
};

}  // namespace

PXmlNode XmlParseDocument(TXmlParser& parser, std::int64_t maxContent, bool stripLineBreaks,
                          TXmlForeignNames* foreign) {
    // Well-formed text is read as libxml2 reads it; only text it refuses is
    // read by our own recovery, tag by tag. Where that loses the whole tree
    // (a document cut short, a second root, a stray "</" before the root's
    // end) or keeps fewer elements than libxml2 read whole before the fault, the
    // tree libxml2 read is kept, and the rest is listed as lost.
    const TXmlForeignNames before = foreign ? *foreign : TXmlForeignNames();
    TTreeBuilder built(maxContent, stripLineBreaks, foreign);
    TXmlScanFault fault;
    if (XmlScanWellFormed(parser.Buffer(), parser.Length(), built, &fault)) return built.Take();
    const TXmlForeignNames partial = foreign ? *foreign : TXmlForeignNames();
    if (foreign) *foreign = before;
    PXmlNode root = built.Take();
    try {
        PXmlNode recovered = RecoverDocument(parser, maxContent, stripLineBreaks, foreign);
        // the recovery keeps at least as many elements as were read whole
        // before the fault
        if (CountElements(recovered) >= built.Ended()) {
            XmlFreeNode(root);
            return recovered;
        }
        XmlFreeNode(recovered);
    } catch (const EXmlError&) {
        if (!root) throw;
    } catch (...) {
        XmlFreeNode(root);
        throw;
    }
    if (foreign) {
        *foreign = partial;
        foreign->Rest = Format(LoadResString(SXmlNoteRestLost), {static_cast<int>(fault.Line), fault.Message});
        NoteRepair(foreign, foreign->Rest);
    }
    return root;
}

namespace {

PXmlNode RecoverDocument(TXmlParser& parser, std::int64_t maxContent, bool stripLineBreaks,
                         TXmlForeignNames* foreign) {
    parser.StartScan();
    PXmlNode root = nullptr;
    PXmlNode current = nullptr;
    try {
        while (parser.Scan()) {
            switch (parser.CurPartType()) {
            case ptStartTag:
            case ptEmptyTag: {
                PXmlNode node = ReadElement(parser.CurName(), parser.CurAttr(), foreign);
                if (!root) {
                    root = node;
                } else if (current) {
                    AppendChild(current, node);
                } else {
                    delete node;  // the scanner refuses a second root; defensive
                    break;
                }
                NoteRepairs(parser, node, foreign);
                if (parser.CurPartType() == ptStartTag) current = node;
                break;
            }
            case ptEndTag:
                NoteRepairs(parser, current, foreign);
                for (int i = 0; i < parser.CurEnded() && current; ++i) current = current->Parent;
                break;
            case ptSkipped: NoteRepairs(parser, current, foreign); break;
            case ptContent: {
                if (!current) break;  // text outside the root
                const char* start = parser.CurStart();
                if (parser.CurFinal() < start) break;
                NoteRepairs(parser, current, foreign);
                ReadText(current, std::string_view(start, static_cast<std::size_t>(parser.CurFinal() - start + 1)), true,
                         maxContent, stripLineBreaks, foreign);
                break;
            }
            default: break;  // declarations, comments, instructions, document types, CDATA
            }
        }
    } catch (...) {
        XmlFreeNode(root);
        throw;
    }
    return root;
}

}  // namespace

void XmlClearRawText(PXmlNode node) {
    if (!node) return;
    node->Start = node->Final = nullptr;
    node->nChars = 0;
    for (PXmlNode child : node->Nodes) XmlClearRawText(child);
}

void XmlLoadNodeValues(PXmlNode node) {
    if (!node) return;
    if (node->Value.empty() && node->Start && node->nChars > 0) node->Value.assign(RawText(node));
    for (PXmlNode child : node->Nodes) XmlLoadNodeValues(child);
}

PXmlNode XmlReadFromStream(TStream& stream, std::int64_t count, TXmlForeignNames* foreign) {
    try {
        if (count < 0 || count > stream.Size() - stream.Position()) return nullptr;
        std::string buffer(static_cast<std::size_t>(count), '\0');
        stream.ReadBuffer(buffer.data(), count);
        TXmlParser parser(buffer.data(), buffer.size());
        PXmlNode root = XmlParseDocument(parser, 0, true, foreign);
        // every text is in Value: nothing may point into the buffer, which goes now
        XmlClearRawText(root);
        if (!root && foreign) foreign->Lost = "the text holds no element";
        return root;
    } catch (const Exception& e) {
        if (foreign) foreign->Lost = e.Message();
        return nullptr;
    } catch (...) {
        if (foreign) foreign->Lost = "it cannot be read";
        return nullptr;
    }
}

// Writing

void XmlCheckWritable(PXmlNode node, int enclosing) {
    // the reader's nesting limit counts the elements the tree is written in
    if (node) CheckWritable(node, MaxXmlDepth - enclosing);
}

std::int64_t XmlWriteToStream(PXmlNode node, TStream& stream, bool header) {
    if (!node) return 0;
    XmlCheckWritable(node, 0);
    std::int64_t before = stream.Position();
    TXmlTextWriter out(stream);
    if (header) {
        out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
        if (XmlCompareNames(node->Name, "tanwick") == 0) out.Put("<!--Tanwick QXML format-->\r\n");
    }
    out.PutElement(node);
    out.Flush();
    return stream.Position() - before;
}

namespace {

// A buffer stream for text written front to back: its block grows without
// zero-filling what it adds, since every byte up to the position is written
// and the block is cut to the position before it is handed out.
class TTextBufferStream : public TCustomStream {
public:
    void ReallocMemory(std::int64_t newSize, std::int32_t rounding) override {
        std::int64_t rounded = std::max<std::int64_t>(newSize, 0);
        if (rounding > 0 && rounded % rounding != 0 &&
            __builtin_add_overflow(rounded, rounding - rounded % rounding, &rounded))
            throw EOutOfMemory();
        if (rounded == 0) {
            FreeMemory();
            return;
        }
        const std::int64_t capacity = BlockSize(FMemory);
        if (rounded > capacity) {
            // geometric growth, so that writing n bytes in pieces costs O(n)
            const std::int64_t slack = std::min<std::int64_t>(capacity, std::int64_t(1) << 30);
            const std::int64_t target = std::max(capacity + slack, rounded);
            try {
                ReallocBlockUnfilled(FMemory, target);
            } catch (const EOutOfMemory&) {
                if (target == rounded) throw;
                ReallocBlockUnfilled(FMemory, rounded);
            }
        } else if (rounded < FSize) {
            ReallocBlockUnfilled(FMemory, rounded);
        }
        FSize = rounded;
    }
    void FreeMemory() override {
        FreeBlock(FMemory);
        TCustomStream::SetMemory(nullptr, 0);
    }
};

}  // namespace

void* XmlWriteToBuffer(PXmlNode node, bool header, std::int64_t* length) {
    if (!node) return nullptr;
    TTextBufferStream stream;
    try {
        std::int64_t n = XmlWriteToStream(node, stream, header);
        stream.WriteBuffer("", 1);
        stream.TrimMemory(0);
        if (length) *length = n;
        return stream.Memory();
    } catch (...) {
        stream.FreeMemory();
        return nullptr;
    }
}

std::string XmlWriteToString(PXmlNode node, bool header) {
    TBufferStream stream;
    try {
        std::int64_t n = XmlWriteToStream(node, stream, header);
        std::string text;
        if (n > 0) text.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(n));
        stream.FreeMemory();
        return text;
    } catch (...) {
        stream.FreeMemory();
        throw;
    }
}

bool XmlDecodeData(PXmlNode node, void* buffer, std::int64_t size) {
    if (!node || !buffer || size <= 0) return false;
    std::int32_t encoding = TextEncodingFromName(XmlGetAttrText(node, "encoding"));
    if (encoding < 0) return false;
    std::int64_t count = size;
    if (XmlHasAttr(node, "count")) {
        std::int64_t v;
        if (TryStrToInt64(XmlGetAttrText(node, "count"), v)) count = v;
    }
    if (count > size) count = size;  // never more than the caller's buffer
    if (count <= 0) return false;
    TBufferDecoder decode;
    TTextDecoder unused;
    GetTextDecoder(encoding, decode, unused);
    // the text as it reads (line breaks may be references)
    std::string_view text = StoredText(node);
    std::string unescaped;
    if (text.find('&') != std::string_view::npos) {
        unescaped = XmlUnescape(text);
        text = unescaped;
    }
    return decode && decode(text, buffer, count);
}
