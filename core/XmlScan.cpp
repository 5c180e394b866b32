#include "core/XmlScan.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

void Escape(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t special = text.find_first_of("&<>", i);
        out.append(text.substr(i, special - i));
        if (special == std::string_view::npos) break;
        out += text[special] == '&' ? "&amp;" : text[special] == '<' ? "&lt;" : "&gt;";
        i = special + 1;
    }
}

// Raw text gathered beside other pieces: its line ends as XML reads them,
// so that a CR at its end does not join a line feed of the next piece.
void AppendRaw(std::string& out, std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += raw[i] == '\r' ? '\n' : raw[i];
    }
}

// The character data between tags is taken from the buffer: in well-formed
// content a "<" begins markup, so the first "<" after the last markup is the
// next one. Only a text libxml2 converted from another encoding is gathered
// from its character callbacks.
struct TScan {
    TXmlScanEvents* Events = nullptr;
    xmlParserCtxtPtr Ctxt = nullptr;
    const char* Buffer = nullptr;
    std::size_t Length = 0;
    std::vector<TXmlAttr> Attrs;
    std::size_t MarkupEnd = 0;  // past the last markup
    std::string Gathered;       // the text since the last tag, when not in the buffer alone
    bool Gathering = false;

    bool Converted() const { return Ctxt->input->buf && Ctxt->input->buf->encoder; }
    // Where the input stands in the caller's buffer.
    std::size_t Position() const {
        const xmlParserInputPtr in = Ctxt->input;
        return std::min(Length, static_cast<std::size_t>(in->consumed) + static_cast<std::size_t>(in->cur - in->base));
    }
    // The start of the markup that ends at or before `at`.
    std::size_t MarkupStart(std::size_t at) const {
        if (MarkupEnd >= at) return at;
        const void* lt = std::memchr(Buffer + MarkupEnd, '<', at - MarkupEnd);
        return lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - Buffer) : at;
    }
    // Markup that is no tag (a comment, an instruction, CDATA) ending at `at`.
    void Markup(std::size_t at, std::string_view cdata) {
        if (Converted()) return;
        AppendRaw(Gathered, std::string_view(Buffer + MarkupEnd, MarkupStart(at) - std::min(MarkupEnd, at)));
        Escape(Gathered, cdata);
        Gathering = true;
        MarkupEnd = at;
    }
    // A tag that begins before `at`, and ends at `tagEnd`.
    template <typename F>
    void Tag(std::size_t at, std::size_t tagEnd, F&& report) {
        const std::size_t start = MarkupStart(at);
        const std::string_view raw(Buffer + std::min(MarkupEnd, start), start - std::min(MarkupEnd, start));
        MarkupEnd = tagEnd;
        if (Gathering || Converted()) {
            if (!Converted()) AppendRaw(Gathered, raw);
            report(std::string_view(Gathered), false);
            Gathered.clear();
            Gathering = false;
        } else {
            report(raw, true);
        }
    }
};

inline TScan& ScanOf(void* ctx) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return *static_cast<TScan*>(ctxt->_private);
}

inline std::string_view View(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) {
    TScan& scan = ScanOf(ctx);
    scan.Attrs.clear();
    for (const xmlChar** a = atts; a && a[0]; a += 2) scan.Attrs.push_back({std::string(View(a[0])), std::string(View(a[1]))});
    // the input stands at the tag's ">" or "/>"
    const std::size_t at = scan.Position();
    const void* gt = std::memchr(scan.Buffer + at, '>', scan.Length - at);
    const std::size_t tagEnd = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - scan.Buffer) + 1 : at;
    scan.Tag(at, tagEnd, [&](std::string_view text, bool inBuffer) {
        scan.Events->StartElement(View(name), scan.Attrs, text, inBuffer);
    });
}

// The input stands past the end tag, or past an empty element's "/>".
void OnEnd(void* ctx, const xmlChar*) {
    TScan& scan = ScanOf(ctx);
    const std::size_t at = scan.Position();
    scan.Tag(at, at, [&](std::string_view text, bool inBuffer) { scan.Events->EndElement(text, inBuffer); });
}

// The input stands past the comment's "-->", the instruction's "?>", the
// section's "]]>".
void OnComment(void* ctx, const xmlChar*) { ScanOf(ctx).Markup(ScanOf(ctx).Position(), {}); }
void OnInstruction(void* ctx, const xmlChar*, const xmlChar*) { ScanOf(ctx).Markup(ScanOf(ctx).Position(), {}); }

void OnText(void* ctx, const xmlChar* text, int length) {
    TScan& scan = ScanOf(ctx);
    if (!scan.Converted()) return;  // read from the buffer at the next tag
    const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    // A character reference is given alone, from a copy of its own, with
    // the input just past its ";": a blank so written is the text's own,
    // never layout, and stays a reference.
    const xmlParserInputPtr in = scan.Ctxt->input;
    const bool inInput = text >= in->base && text < in->end;
    if (!inInput && in->cur > in->base && in->cur[-1] == ';' && piece.size() == 1 &&
        (piece[0] == ' ' || piece[0] == '\t' || piece[0] == '\r' || piece[0] == '\n'))
        scan.Gathered += "&#" + std::to_string(static_cast<int>(piece[0])) + ";";
    else
        Escape(scan.Gathered, piece);
}

void OnCData(void* ctx, const xmlChar* text, int length) {
    TScan& scan = ScanOf(ctx);
    if (scan.Converted()) return OnText(ctx, text, length);
    scan.Markup(scan.Position(), std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

// Only the predefined entities exist: a reference to any other is a fault.
xmlEntityPtr OnEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

// The messages are taken from the context once parsing stops.
void Quiet(void*, const char*, ...) {}

}  // namespace

bool XmlScanWellFormed(const char* buffer, std::size_t length, TXmlScanEvents& events, TXmlScanFault* fault) {
    auto refuse = [&](std::int64_t line, std::string message) {
        if (fault) *fault = {line, std::move(message)};
        return false;
    };
    if (length > static_cast<std::size_t>(INT_MAX)) return refuse(0, "the text is larger than 2 GB");
    xmlSAXHandler handler{};
    handler.initialized = 1;  // the plain interface: qualified names, attributes in their order
    handler.startElement = OnStart;
    handler.endElement = OnEnd;
    handler.characters = OnText;
    handler.ignorableWhitespace = OnText;
    handler.cdataBlock = OnCData;
    handler.comment = OnComment;
    handler.processingInstruction = OnInstruction;
    handler.getEntity = OnEntity;
    handler.warning = Quiet;
    handler.error = Quiet;
    handler.fatalError = Quiet;
    // An entity declared in a document type makes the library keep a
    // document of its own for it (ctxt->myDoc), which the context's end
    // does not free.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreateMemoryParserCtxt(buffer, static_cast<int>(length)), [](xmlParserCtxtPtr Ctxt) {
            if (Ctxt->myDoc) xmlFreeDoc(Ctxt->myDoc);
            Ctxt->myDoc = nullptr;
            xmlFreeParserCtxt(Ctxt);
        });
    if (!ctxt) return refuse(0, "out of memory");
    // No depth or size limit of the library's own (the tree reader sets the
    // depth), nothing fetched; references replaced in attribute values too
    // (OnEntity gives only the predefined entities, so nothing else expands).
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOENT);
    *ctxt->sax = handler;
    TScan scan;
    scan.Events = &events;
    scan.Ctxt = ctxt.get();
    scan.Buffer = buffer;
    scan.Length = length;
    ctxt->_private = &scan;
    ctxt->userData = ctxt.get();
    const int result = xmlParseDocument(ctxt.get());
    if (result == 0 && ctxt->wellFormed) return true;
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    std::string message = error && error->message ? error->message : "the text is no XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return refuse(error ? error->line : 0, std::move(message));
}
