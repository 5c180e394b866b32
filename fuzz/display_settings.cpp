// Display settings read from arbitrary text: reading never raises or
// misbehaves whatever the elements hold, and settings once read survive
// writing and reading again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "display/DisplayUtils.h"

namespace {

TDisplaySettings WriteAndRead(const TDisplaySettings& s) {
    PXmlNode node = DisplaySettingsToXml(s);
    if (!node) std::abort();
    const std::string text = XmlWriteToString(node, false);
    XmlFreeNode(node);
    TXmlParser parser(text.data(), text.size());
    PXmlNode again = XmlParseDocument(parser, 0, false);
    TDisplaySettings back = DisplaySettingsFromXml(again);
    XmlFreeNode(again);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PXmlNode root = nullptr;
    try {
        TXmlParser parser(text.data(), text.size());
        root = XmlParseDocument(parser, 0, false);
    } catch (const EXmlError&) {
        return 0;
    }
    // the element itself, or any element of the document named so
    const TDisplaySettings first = DisplaySettingsFromXml(root);
    TDisplayMode mode = DisplayModeFromXml(root);
    XmlFreeNode(root);
    // a validated mode stays inside a small image
    mode.Validate(TArray::CreateTemplate(dtUInt16, 1, 3, 2, 2, 1));
    if (mode.FZFrame < 0 || mode.FZFrame > 1 || mode.FTFrame != 0) std::abort();
    if (mode.FScanType == stRegion && (mode.FRegion.Left < 0 || mode.FRegion.Right > 3 || mode.FRegion.Bottom > 2))
        std::abort();
    // The first writing may change what the text held: gamma is written with
    // two decimals, and the channel ranges are written only in the overlay
    // mode, under the kind of the overall range. After that every field reads
    // back as written.
    const TDisplaySettings second = WriteAndRead(first);
    TDisplaySettings a = first, b = second;
    b.FGamma = a.FGamma;
    b.FChGamma = a.FChGamma;
    for (TDisplayMode* m : {&a.FMode, &b.FMode}) m->RMin = m->RMax = m->GMin = m->GMax = m->BMin = m->BMax = SNull();
    if (!(a == b)) std::abort();
    if (!(WriteAndRead(second) == second)) std::abort();
    return 0;
}
