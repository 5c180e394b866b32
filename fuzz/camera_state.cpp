// The camera-state record read from arbitrary documents: whatever the XML
// reader makes of the bytes, reading a record must never raise, crash or
// leak, and a record read once must write and read back with the same
// entries (texts may change where the text form cuts long lines).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "camera/params/ZorvikMetadata.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "platform/base/Exceptions.h"

namespace {

std::string Written(const TZorvikMetadata& record) {
    PXmlNode root = XmlNewNode("root");
    record.EncodeXML(root);
    std::string text = XmlWriteToString(root, false);
    XmlFreeNode(root);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PXmlNode root = nullptr;
    try {
        TXmlParser parser(reinterpret_cast<const char*>(data), size);
        root = XmlParseDocument(parser, 0, false);
    } catch (const Exception&) {
        return 0;
    }
    if (!root) return 0;
    TZorvikMetadata record(root);
    const std::string once = Written(record);
    XmlFreeNode(root);

    TXmlParser again(once.data(), once.size());
    PXmlNode copy = XmlParseDocument(again, 0, false);
    TZorvikMetadata reread(XmlFindNode(copy, "camera-state", 0));
    if (reread.Params().size() != record.Params().size()) std::abort();
    for (std::size_t i = 0; i < record.Params().size(); ++i)
        if (reread.Params()[i]->ID() != record.Params()[i]->ID() ||
            reread.Params()[i]->Type() != record.Params()[i]->Type() ||
            reread.Params()[i]->NativeID() != record.Params()[i]->NativeID())
            std::abort();
    XmlFreeNode(copy);
    return 0;
}
