/*
 * Holds camera records as owned pointers and converts them to and from child nodes of the
 * attachment's element. Lookup and replacement by component name both rest on FindMetadata.
 * Changed records reach the element when Encode runs, while Decode drops the held records first,
 * so changes not yet encoded are lost there. The three camera values are read from the first
 * record.
 */
#include "documents/ZorvikAttachment.h"

#include <algorithm>

#include "camera/params/ZorvikMetadata.h"
#include "core/XmlUtils.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

namespace {

RESOURCE_STRING(SZorvikAttachmentName, "Zorvik Metadata");

// Strips spaces but not tabs: for "  a b " the first non-blank is at 2 and the last at 4, so 3
// characters remain.
std::string TrimBlanks(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string TZorvikAttachment::ClassName() { return LoadResString(SZorvikAttachmentName); }

TZorvikAttachment::TZorvikAttachment(bool Local) : TImageAttachment(Class(), Local) {
    SetActions({aaList, aaDuplicate});
    SetVisible(false);
}

TZorvikAttachment::~TZorvikAttachment() { FreeRecords(); }

void TZorvikAttachment::FreeRecords() {
    for (TZorvikMetadataInterface* m : FRecords) delete m;
    FRecords.clear();
}

// The first match wins when several records carry the same name, which Decode does not prevent.
NativeInt TZorvikAttachment::FindMetadata(const std::string& Component) const {
    const std::string name = TrimBlanks(Component);
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
        const std::string own = TrimBlanks(FRecords[i]->Component());  // both names compare trimmed
        if (name.empty() ? own.empty() : SameTextAscii(own, name)) return static_cast<NativeInt>(i);
    }
    return -1;
}

TZorvikMetadataInterface* TZorvikAttachment::FindComponent(const std::string& Component) const {
    const NativeInt i = FindMetadata(Component);
    return i < 0 ? nullptr : FRecords[static_cast<std::size_t>(i)];
}

void TZorvikAttachment::SetMetadata(const std::string& Component, TZorvikMetadataInterface* Metadata) {
    NativeInt i = FindMetadata(Component);
    // A null record removes and frees the one held under that name.
    if (!Metadata) {
        if (i < 0) return;
        delete FRecords[static_cast<std::size_t>(i)];
        FRecords.erase(FRecords.begin() + i);
        return;
    }
    // A record already held under another name moves here: never held twice.
    const auto held = std::find(FRecords.begin(), FRecords.end(), Metadata);
    if (held != FRecords.end() && held - FRecords.begin() != i) {
        const NativeInt at = held - FRecords.begin();
        FRecords.erase(held);
        // Erasing moves later records down by one: with the held record at 0 and the target at 2,
        // the target is now at 1.
        if (i > at) --i;
    }
    Metadata->SetComponent(Component);
    if (i < 0) {
        // Passing the record already held at this index only renames it; without the test it would
        // be deleted while still in use.
        FRecords.push_back(Metadata);
    } else if (FRecords[static_cast<std::size_t>(i)] != Metadata) {
        delete FRecords[static_cast<std::size_t>(i)];
        FRecords[static_cast<std::size_t>(i)] = Metadata;
    }
}

void TZorvikAttachment::Encode() {
    PXmlNode element = XmlData();
    if (!element) return;
    // Old children go first, so encoding twice does not double the records.
    XmlClearNodes(element);
    for (TZorvikMetadataInterface* m : FRecords) m->EncodeXML(element);
}

void TZorvikAttachment::Decode() {
    FreeRecords();
    PXmlNode element = XmlData();
    if (!element) return;
    for (PXmlNode child : element->Nodes) {
        if (XmlCompareNames(child->Name, "camera-state") != 0) continue;
        try {
            auto record = std::make_unique<TZorvikMetadata>(child);
            // The unique_ptr lets go only after the vector holds the pointer, so a failing
            // push_back does not leak the record.
            FRecords.push_back(record.get());
            record.release();
        } catch (...) {
            // a record that cannot be read is left out
        }
    }
}

// Without records the fallbacks are 0 for the pixel dimension, 1 for binning and 16 for ADC bits.
std::int32_t TZorvikAttachment::PixelDimension() { return FRecords.empty() ? 0 : FRecords[0]->PixelDimension(); }
std::int32_t TZorvikAttachment::Binning() { return FRecords.empty() ? 1 : FRecords[0]->Binning(); }
std::int32_t TZorvikAttachment::ADCBits() { return FRecords.empty() ? 16 : FRecords[0]->ADCBits(); }
