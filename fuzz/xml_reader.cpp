// The XML reader on arbitrary bytes: scanning and building a tree must either
// succeed or raise EXmlError, never crash, hang or leak; whatever parses must
// write, parse again and write the same text, and payload decoding must stay
// inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"

namespace {

void DecodeAll(PXmlNode node, int depth) {
    unsigned char buffer[7];
    XmlDecodeData(node, buffer, static_cast<std::int64_t>(sizeof buffer));
    XmlGetText(node);
    XmlGetIntegerList(node);
    XmlGetFloatList(node);
    XmlGetPoint(node);
    for (PXmlNode child : node->Nodes) DecodeAll(child, depth + 1);
}

PXmlNode ReadText(const std::string& text) {
    TBufferStream stream;
    stream.WriteText(std::string_view(text));
    stream.TrimMemory(0);
    stream.SetPosition(0);
    PXmlNode root = XmlReadFromStream(stream, stream.Size());
    stream.FreeMemory();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    PXmlNode root = nullptr;
    try {
        TXmlParser parser(text, size);
        root = XmlParseDocument(parser, size % 3 == 0 ? 16 : 0, size % 2 == 0);
        if (root) DecodeAll(root, 0);
        XmlLoadNodeValues(root);
    } catch (const EXmlError&) {
        return 0;
    }
    if (!root) return 0;
    PXmlNode copy = XmlCloneNode(root);
    const std::string first = XmlWriteToString(root, true);
    XmlFreeNode(root);
    // what was written reads again, and after one reading the text is stable
    PXmlNode second = ReadText(first);
    if (!second) std::abort();
    const std::string secondText = XmlWriteToString(second, true);
    XmlFreeNode(second);
    PXmlNode third = ReadText(secondText);
    if (!third || XmlWriteToString(third, true) != secondText) std::abort();
    XmlFreeNode(third);
    if (XmlWriteToString(copy, true) != first) std::abort();
    XmlFreeNode(copy);
    return 0;
}
