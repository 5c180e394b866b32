#include "core/XmlParser.h"

#include <cstring>

#include "platform/text/Ansi.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SXmlSyntaxError, "XML syntax error in line %d: %s");

namespace {

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool IsXmlNameByte(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-' || c >= 0x80;
}

// The first byte above 127, or `end`.
const char* FindNonAscii(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull) break;
        p += 8;
    }
    while (p < end && !(static_cast<unsigned char>(*p) & 0x80)) ++p;
    return p;
}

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
    FOwned.clear();
    if (!buffer) length = 0;
    if (length > 0) {
        if (const void* zero = std::memchr(buffer, 0, length)) length = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer);
    }
    const char* end = buffer + length;
    const char* high = FindNonAscii(buffer, end);
    if (high < end && !IsValidUtf8(std::string_view(high, static_cast<std::size_t>(end - high)))) {
        FOwned = AnsiToUtf8(std::string_view(buffer, length));
        buffer = FOwned.data();
        length = FOwned.size();
    }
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

void TXmlParser::Fail(const char* what, const char* at) const {
    int line = 1;
    for (const char* p = FBegin; p < at && p < FEnd; ++p)
        if (*p == '\n') ++line;
    throw EXmlError(Format(LoadResString(SXmlSyntaxError), {line, what}));
}

std::string_view TXmlParser::ScanName(const char*& p) {
    const char* s = p;
    // A name that XML does not allow ("1x", "-u") is still a name here: the
    // tree keeps it under a safe form instead of losing the document.
    while (p < FEnd && IsXmlNameByte(*p)) ++p;
    return std::string_view(s, static_cast<std::size_t>(p - s));
}

bool TXmlParser::Scan() {
    FAttr.clear();
    FName = {};
    if (FPos >= FEnd) {
        if (!FOpen.empty()) Fail("the document ends inside an element", FEnd);
        FPart = ptNone;
        return false;
    }
    if (*FPos != '<') {
        const char* next = static_cast<const char*>(std::memchr(FPos, '<', static_cast<std::size_t>(FEnd - FPos)));
        if (!next) next = FEnd;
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
    for (;;) {
        while (p < FEnd && IsXmlSpace(*p)) ++p;
        if (p >= FEnd) Fail("the document ends inside a tag", tag);
        if (*p == '>') {
            ++p;
            if (FOpen.size() >= static_cast<std::size_t>(MaxXmlDepth)) Fail("elements nested too deeply", tag);
            FOpen.push_back(name);
            FPart = ptStartTag;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= FEnd || p[1] != '>') Fail("a broken tag", tag);
            p += 2;
            if (FOpen.empty()) FRootDone = true;
            FPart = ptEmptyTag;
            break;
        }
        const char* attrAt = p;
        std::string_view attr = ScanName(p);
        if (attr.empty()) Fail("a broken attribute", attrAt);
        while (p < FEnd && IsXmlSpace(*p)) ++p;
        if (p >= FEnd || *p != '=') Fail("an attribute without a value", attrAt);
        ++p;
        while (p < FEnd && IsXmlSpace(*p)) ++p;
        if (p >= FEnd || (*p != '"' && *p != '\'')) Fail("an attribute value without quotes", attrAt);
        char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(FEnd - p)));
        if (!close) Fail("the document ends inside an attribute value", attrAt);
        std::string_view raw(p, static_cast<std::size_t>(close - p));
        TXmlAttr a;
        a.Name = attr;
        a.Value = raw.find('&') == std::string_view::npos ? std::string(raw) : XmlResolveReferences(raw);
        FAttr.push_back(std::move(a));
        p = close + 1;
    }
    FName = name;
    FPos = p;
}

void TXmlParser::ScanEndTag() {
    const char* tag = FPos;
    const char* p = FPos + 2;
    std::string_view name = ScanName(p);
    while (p < FEnd && IsXmlSpace(*p)) ++p;
    if (p >= FEnd) Fail("the document ends inside a tag", tag);
    if (*p != '>') Fail("a broken end tag", tag);
    if (FOpen.empty() || FOpen.back() != name) Fail("an end tag that does not match its start tag", tag);
    FOpen.pop_back();
    if (FOpen.empty()) FRootDone = true;
    FName = name;
    FPart = ptEndTag;
    FPos = p + 1;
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
        Fail("unknown markup", at);
    }
}
