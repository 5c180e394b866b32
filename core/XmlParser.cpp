#include "core/XmlParser.h"

#include <algorithm>
#include <cstring>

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

const char* FindText(const char* p, const char* end, std::string_view what) {
    if (p >= end) return nullptr;
    auto* hit = static_cast<const char*>(memmem(p, static_cast<std::size_t>(end - p), what.data(), what.size()));
    return hit;
}

// A reference's replacement: "amp", "#65", "#x41" ...; false when unknown or malformed.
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
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendUtf8(out, cp);
    return true;
}

}  // namespace

std::string XmlResolveReferences(std::string_view text) {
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
        std::size_t semi = text.find(';', amp + 1);
        if (semi != std::string_view::npos && semi - amp <= 10 && ResolveOne(text.substr(amp + 1, semi - amp - 1), out)) {
            i = semi + 1;
        } else {
            out += '&';
            i = amp + 1;
        }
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
    if (FPos >= FEnd) {
        if (!FOpen.empty()) Fail(Format(LoadResString(SXmlEndsInElement), {XmlParserShownName(FOpen.back())}), FEnd);
        FPart = ptNone;
        return false;
    }
    if (*FPos != '<') {
        const char* next = static_cast<const char*>(std::memchr(FPos, '<', static_cast<std::size_t>(FEnd - FPos)));
        if (!next) next = FEnd;
        if (FRootDone && FOpen.empty()) {
            // after the root, a zero byte ends the text (the end of a
            // zero-terminated text, with what its buffer held beyond it)
            if (std::memchr(FPos, 0, static_cast<std::size_t>(next - FPos))) {
                FPos = FEnd;
                FPart = ptNone;
                return false;
            }
        }
        FStart = FPos;
        FFinal = next - 1;
        FPos = next;
        FPart = ptContent;
        return true;
    }
    if (FEnd - FPos < 2) Fail("the document ends inside a tag", FPos);
    switch (FPos[1]) {
    case '/': ScanEndTag(); break;
    case '!': ScanMarkup(); break;
    case '?': {
        const char* close = FindText(FPos + 2, FEnd, "?>");
        if (!close) Fail("the document ends inside a processing instruction", FPos);
        const char* p = FPos + 2;
        std::string_view target = ScanName(p);
        FPart = target == "xml" ? ptXmlProlog : ptPI;
        FName = target;
        FPos = close + 2;
        break;
    }
    default: ScanTag(); break;
    }
    return true;
}

void TXmlParser::ScanTag() {
    const char* tag = FPos;
    const char* p = FPos + 1;
    std::string_view name = ScanName(p);
    if (name.empty()) Fail("an element without a name", tag);
    if (FRootDone && FOpen.empty()) Fail("a second root element", tag);
    const char* broken = nullptr;  // why the tag's attributes cannot be read
    const char* brokenAt = tag;
    auto attributes = [&]() {
        for (;;) {
            while (p < FEnd && XmlParserIsSpace(*p)) ++p;
            if (p >= FEnd) return broken = "the document ends inside a tag", false;
            if (*p == '>') return true;
            if (*p == '/') {
                if (p + 1 >= FEnd || p[1] != '>') return broken = "a broken tag", false;
                return true;
            }
            brokenAt = p;
            std::string_view attr = ScanName(p, true);
            if (attr.empty()) return broken = "a broken attribute", false;
            while (p < FEnd && XmlParserIsSpace(*p)) ++p;
            if (p >= FEnd || *p != '=') return broken = "an attribute without a value", false;
            ++p;
            while (p < FEnd && XmlParserIsSpace(*p)) ++p;
            if (p >= FEnd || (*p != '"' && *p != '\'')) return broken = "an attribute value without quotes", false;
            char quote = *p++;
            const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(FEnd - p)));
            if (!close) return broken = "the document ends inside an attribute value", false;
            std::string_view raw(p, static_cast<std::size_t>(close - p));
            TXmlAttr a;
            a.Name = attr;
            a.Value = raw.find('&') == std::string_view::npos ? std::string(raw) : XmlResolveReferences(raw);
            FAttr.push_back(std::move(a));
            p = close + 1;
        }
    };
    if (!attributes()) {
        // Not a name and attributes: another program's name with blanks or
        // an "=" in it ("Exp time"). The whole tag is the name, which the tree
        // keeps under a safe form; a tag that never ends is an error.
        const char* end = static_cast<const char*>(std::memchr(tag, '>', static_cast<std::size_t>(FEnd - tag)));
        if (!end) Fail(broken, brokenAt);
        FAttr.clear();
        const char* last = end;
        if (last[-1] == '/' && last - 1 > tag + 1) --last;
        p = last;  // at the "/>" of an empty-element tag, else at ">"
        while (last > tag + 1 && XmlParserIsSpace(last[-1])) --last;
        name = std::string_view(tag + 1, static_cast<std::size_t>(last - tag - 1));
    }
    if (*p == '>') {
        ++p;
        if (FOpen.size() >= static_cast<std::size_t>(MaxXmlDepth)) Fail("elements nested too deeply", tag);
        FOpen.push_back(name);
        FPart = ptStartTag;
    } else {  // "/>"
        p += 2;
        if (FOpen.empty()) FRootDone = true;
        FPart = ptEmptyTag;
    }
    FName = name;
    FPos = p;
}

void TXmlParser::ScanEndTag() {
    const char* tag = FPos;
    // the name as a start tag may hold it: up to the tag's end, without the blanks before it
    const char* end = static_cast<const char*>(std::memchr(tag, '>', static_cast<std::size_t>(FEnd - tag)));
    if (!end) Fail("the document ends inside a tag", tag);
    const char* last = end;
    while (last > tag + 2 && XmlParserIsSpace(last[-1])) --last;
    std::string_view name(tag + 2, static_cast<std::size_t>(last - tag - 2));
    if (FOpen.empty()) Fail(Format(LoadResString(SXmlEndTagAlone), {XmlParserShownName(name)}), tag);
    if (FOpen.back() != name)
        Fail(Format(LoadResString(SXmlEndTagMismatch), {XmlParserShownName(name), XmlParserShownName(FOpen.back())}), tag);
    FOpen.pop_back();
    if (FOpen.empty()) FRootDone = true;
    FName = name;
    FPart = ptEndTag;
    FPos = end + 1;
}

void TXmlParser::ScanMarkup() {
    const char* at = FPos;
    std::string_view rest(FPos, static_cast<std::size_t>(FEnd - FPos));
    // a section from its opening to its closing text, reported as raw text
    auto section = [&](std::size_t open, std::string_view close, TXmlPartType part, const char* what) {
        const char* end = FindText(FPos + open, FEnd, close);
        if (!end) Fail(what, at);
        FStart = FPos + open;
        FFinal = end - 1;
        FPart = part;
        FPos = end + close.size();
    };
    if (rest.substr(0, 4) == "<!--") {
        section(4, "-->", ptComment, "the document ends inside a comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
        section(9, "]]>", ptCData, "the document ends inside a CDATA section");
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
        // skipped whole, with its internal subset; nothing in it is used
        const char* p = FPos + 9;
        int brackets = 0;
        for (;;) {
            if (p >= FEnd) Fail("the document ends inside the document type", at);
            char c = *p;
            if (c == '"' || c == '\'') {
                const char* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(FEnd - p - 1)));
                if (!close) Fail("the document ends inside the document type", at);
                p = close + 1;
                continue;
            }
            if (c == '<' && FEnd - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                const char* close = FindText(p + 4, FEnd, "-->");
                if (!close) Fail("the document ends inside a comment", p);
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
        ScanTag();  // an element whose name begins with "!"
    }
}
