// Parsing and writing a 50 MB XML document beside libxml2 on the same text:
// 200000 small elements with attributes, escaped text and numbers, and one
// 30 MB base64 payload laid out in lines of 80 characters, as image files hold.
// Each round of ours is followed or preceded by one of libxml2's (see
// Interleaved.h).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "Interleaved.h"
#include "core/MemoryUtils.h"
#include "core/TextEncoding.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"

namespace {

// The document's tree: 200000 small elements and 22 MiB of base64, as text
// wrapped at 80 columns (Wrapped) or in one line, as the parser gives it back
// with its line breaks stripped.
PXmlNode DocumentTree(bool Wrapped) {
    PXmlNode root = XmlNewNode("tanwick");
    for (int i = 0; i < 200000; ++i) {
        PXmlNode item = XmlAddNode(root, "item");
        XmlAddAttr(item, "id", std::to_string(i));
        XmlAddAttr(item, "kind", i % 2 ? "a & b" : "plain");
        XmlAddNode(item, "name", "Sample <" + std::to_string(i) + ">");
        XmlAddNode(item, "value", XmlFloatToText(i * 0.125));
    }
    std::vector<unsigned char> bytes(22 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    std::string encoded = Base64EncodeToText(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    PXmlNode data = XmlAddNode(root, "data", Wrapped ? WrapText(encoded, 80) : encoded);
    XmlAddAttr(data, "encoding", "base64");
    XmlAddAttr(data, "count", std::to_string(bytes.size()));
    return root;
}

const std::string& Document() {
    static const std::string text = [] {
        PXmlNode root = DocumentTree(true);
        std::string out = XmlWriteToString(root, true);
        XmlFreeNode(root);
        return out;
    }();
    return text;
}

void BM_Parse(benchmark::State& state) {
    const std::string& text = Document();
    Interleaved(
        state,
        [&] {
            TXmlParser parser(text.data(), text.size());
            PXmlNode root = XmlParseDocument(parser, state.range(0), true);
            benchmark::DoNotOptimize(root);
            XmlFreeNode(root);
        },
        [&] {
            xmlDocPtr doc =
                xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_HUGE);
            if (!doc) state.SkipWithError("libxml2 failed");
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
// every text copied into the tree, and long texts left in the buffer (image files)
BENCHMARK(BM_Parse)->Arg(0)->Arg(80)->Apply(Repeated);

void BM_Write(benchmark::State& state) {
    const std::string& text = Document();
    // the tree made directly, not parsed: the writer's figure does not wait
    // on the parser's
    PXmlNode root = DocumentTree(false);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_HUGE);
    std::int64_t n = 0;
    Interleaved(
        state,
        [&] {
            void* block = XmlWriteToBuffer(root, true, &n);
            benchmark::DoNotOptimize(block);
            FreeBlock(block);
        },
        [&] {
            xmlChar* mem = nullptr;
            int size = 0;
            xmlDocDumpMemory(doc, &mem, &size);
            benchmark::DoNotOptimize(mem);
            xmlFree(mem);
        });
    XmlFreeNode(root);
    xmlFreeDoc(doc);
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_Write)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
