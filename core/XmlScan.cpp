#include "core/XmlScan.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

struct TScan {
    TXmlScanEvents* Events = nullptr;
    xmlParserCtxtPtr Ctxt = nullptr;
    const char* Buffer = nullptr;
    std::size_t Length = 0;
    std::vector<TXmlAttr> Attrs;
    std::size_t MarkupEnd = 0;  // past the last tag
    bool Mixed = false;         // a comment, instruction or CDATA section since

    // Where the input stands in the caller's buffer.
    std::size_t Position() const {
        const xmlParserInputPtr in = Ctxt->input;
        return std::min(Length, static_cast<std::size_t>(in->consumed) + static_cast<std::size_t>(in->cur - in->base));
    }
    // The raw text before the tag whose "<" is the last one before `at`, and
    // the tag's end made the new mark.
    std::string_view RawBefore(std::size_t at, std::size_t tagEnd) {
        const char* lt = static_cast<const char*>(memrchr(Buffer, '<', at));
        const std::size_t tagStart = lt ? static_cast<std::size_t>(lt - Buffer) : 0;
        const bool converted = Ctxt->input->buf && Ctxt->input->buf->encoder;
        std::string_view raw;
        if (!Mixed && !converted && lt) raw = std::string_view(Buffer + std::min(MarkupEnd, tagStart), tagStart - std::min(MarkupEnd, tagStart));
        MarkupEnd = tagEnd;
        Mixed = false;
        return raw;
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
    scan.Events->StartElement(View(name), scan.Attrs, scan.RawBefore(at, tagEnd));
}

// The input stands past the end tag, or past an empty element's "/>".
void OnEnd(void* ctx, const xmlChar*) {
    TScan& scan = ScanOf(ctx);
    const std::size_t at = scan.Position();
    scan.Events->EndElement(scan.RawBefore(at, at));
}

void OnMarkup(void* ctx, const xmlChar*) { ScanOf(ctx).Mixed = true; }
void OnInstruction(void* ctx, const xmlChar*, const xmlChar*) { ScanOf(ctx).Mixed = true; }
void OnText(void* ctx, const xmlChar* text, int length);
void OnCData(void* ctx, const xmlChar* text, int length) {
    ScanOf(ctx).Mixed = true;
    OnText(ctx, text, length);
}

void OnText(void* ctx, const xmlChar* text, int length) {
    TScan& scan = ScanOf(ctx);
    const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    // A character reference is given alone, from a copy of its own, with
    // the input just past its ";"; character data that is written as it
    // stands either points into the input or ends where the input stands.
    const xmlParserInputPtr in = scan.Ctxt->input;
    const bool inInput = in && text >= in->base && text < in->end;
    const bool reference = !inInput && in && in->cur > in->base && in->cur[-1] == ';';
    scan.Events->Text(piece, reference);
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
    handler.comment = OnMarkup;
    handler.processingInstruction = OnInstruction;
    handler.getEntity = OnEntity;
    handler.warning = Quiet;
    handler.error = Quiet;
    handler.fatalError = Quiet;
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreateMemoryParserCtxt(buffer, static_cast<int>(length)), xmlFreeParserCtxt);
    if (!ctxt) return refuse(0, "out of memory");
    // No depth or size limit of the library's own (the tree reader sets the
    // depth), nothing fetched; references replaced in attribute values too
    // (OnEntity gives only the predefined entities, so nothing else expands).
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOENT);
    *ctxt->sax = handler;
    TScan scan{&events, ctxt.get(), buffer, length, {}};
    ctxt->_private = &scan;
    ctxt->userData = ctxt.get();
    const int result = xmlParseDocument(ctxt.get());
    if (result == 0 && ctxt->wellFormed) return true;
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    std::string message = error && error->message ? error->message : "the text is no XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return refuse(error ? error->line : 0, std::move(message));
}
