/*
 * Captures a camera's parameters as typed entries, writes them to XML and reads them back. The
 * base entry handles identifier, name, driver identifier and display text, while the single-value
 * classes convert their value through ValueText and ParseValue; the readout entry has its own XML
 * routines because it holds several values. The parsing helpers raise on bad text, the error
 * leaves the entry's constructor, and the record's DecodeXML drops that entry and goes on. Display
 * texts are stored with the values, so a record can be shown without the camera.
 */
#include "camera/params/ZorvikMetadata.h"

#include <charconv>
#include <cmath>

#include "core/GuidDefs.h"
#include "core/XmlUtils.h"
#include "platform/base/Exceptions.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

// PixelDimension, Binning and ADCBits find their entries by these identifiers, which are also what
// stored records carry. Changing one makes the lookup miss and the method return its default.
constexpr TGUID SerialPixelDistanceID = GuidConstant("{BFC82B86-A1F3-409B-BE6B-23ACB2BA7811}");
constexpr TGUID ParallelPixelDistanceID = GuidConstant("{F0EC3EEF-F7E8-43FC-9903-003CB899AB87}");
constexpr TGUID SerialPixelSizeID = GuidConstant("{BD4CAEB9-A9C3-41D6-A378-1F751D7A6337}");
constexpr TGUID ParallelPixelSizeID = GuidConstant("{7FE0022D-4C94-4E62-B567-E6A71EA56262}");
constexpr TGUID BinningID = GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}");
constexpr TGUID ReadoutID = GuidConstant("{EC1871FC-CFE7-494E-AB9A-FDD15080A426}");

// The readout groups: driver identifier and name, in the order written.
struct TGroupInfo {
    std::uint32_t NativeID;
    const char* Name;
};
// The position in this table is also the index into fGroups, so the order must follow the group
// constants or values get written under the wrong name. The names are the keys by which DecodeXML
// recognises groups: after a rename, older records would lack a group and lose their readout
// entry.
constexpr TGroupInfo ReadoutGroups[TZorvikMetadataParamReadout::gCount] = {
    {PARAM_READOUT_PORT, "Port"},  {PARAM_SPDTAB_INDEX, "Speed"},     {PARAM_PIX_TIME, "Pixel Time"},
    {PARAM_BIT_DEPTH, "Bits"},     {PARAM_GAIN_INDEX, "Gain Index"}, {PARAM_ADC_OFFSET, "ADC Offset"}};

// TZorvikMetadata::DecodeXML chooses the entry class by these same words, so both places must
// change together. A type without a word is written with no "type" attribute, and such an entry is
// skipped on reading.
const char* TypeWord(TParamType t) {
    switch (t) {
    case ptBoolean: return "boolean";
    case ptEnum: return "enum";
    case ptInteger: return "integer";
    case ptFloat: return "float";
    case ptString: return "string";
    case ptReadout: return "readout";
    default: return nullptr;
    }
}

// "0x" and eight upper-case hexadecimal digits.
std::string HexText(std::uint32_t v) { return Format("0x%.8x", {v}); }

std::string_view TrimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A 64-bit integer in decimal, or hexadecimal after "0x"; raises on anything else.
std::int64_t ParseInteger(std::string_view text) {
    // The whole trimmed text must be used up, so "12a" and an empty text raise, and so does a bare
    // "0x", which falls through to the decimal branch and stops at the "x". Hexadecimal digits
    // fill all 64 bits and are then taken as signed: "0xFFFFFFFFFFFFFFFF" gives -1, while
    // "0xFFFFFFFF" gives 4294967295.
    std::string_view s = TrimSpace(text);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string_view digits = s.substr(2);
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || end != digits.data() + digits.size()) throw EConvertError("not an integer");
        return static_cast<std::int64_t>(v);
    }
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) throw EConvertError("not an integer");
    return v;
}

std::uint32_t ParseCardinal(std::string_view text) {
    // Parsing in 64 bits first lets the range check see the true value: "0xFFFFFFFF" passes, while
    // "-1" and "4294967296" raise instead of wrapping.
    const std::int64_t v = ParseInteger(text);
    if (v < 0 || v > 0xFFFFFFFFll) throw EConvertError("not a 32-bit value");
    return static_cast<std::uint32_t>(v);
}

std::int32_t ParseInt32(std::string_view text) {
    // The limits apply to the number, not to its bit pattern, so "0xFFFFFFFF" is 4294967295 here
    // and raises rather than becoming -1.
    const std::int64_t v = ParseInteger(text);
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("not a 32-bit value");
    return static_cast<std::int32_t>(v);
}

// The element's first child of that name, or null.
PXmlNode Child(PXmlNode node, std::string_view name) { return XmlFindNode(node, name, 0); }

// Appends a "value" child with its text and its "display".
PXmlNode AddValue(PXmlNode parent, const std::string& text, const std::string& display) {
    // The node's text is what gets parsed again; the "display" attribute is only for showing and
    // is never converted back into a value.
    PXmlNode value = XmlAddNode(parent, "value", text);
    XmlAddAttr(value, "display", display);
    return value;
}

}  // namespace

// ===========================================================================
// Entries

TZorvikMetadataParam::TZorvikMetadataParam(TZorvikParamInterface* AParam, std::int32_t iProfile) : fType(ptInteger) {
    // Runs before the members of the derived entry are set, so a null parameter stops the whole
    // construction. The type comes from the parameter and not from the entry class; the two must
    // agree, because the written type word decides which class reads the entry back.
    if (!AParam) throw EAbort();
    fID = AParam->ID();
    fNativeID = AParam->NativeID();
    fName = AParam->Name();
    fType = AParam->Type();
    fDisplay = AParam->GetAsString(iProfile);
}

// Creates the part shared by all entries and hands both nodes back, so the caller can add its
// values to ParamNode. ZorvikNode is null when the driver identifier is 0. It must stay without
// children, since that is how DecodeCommonXML tells it from a readout group.
void TZorvikMetadataParam::EncodeCommonXML(PXmlNode Root, PXmlNode& ParamNode, PXmlNode& ZorvikNode) const {
    ParamNode = XmlAddNode(Root, "param");
    XmlAddAttr(ParamNode, "id", GUIDToString(fID));
    if (const char* word = TypeWord(fType)) XmlAddAttr(ParamNode, "type", word);
    XmlAddNode(ParamNode, "name", fName);
    ZorvikNode = nullptr;
    if (fNativeID != 0) {
        ZorvikNode = XmlAddNode(ParamNode, "zorvik");
        XmlAddAttr(ZorvikNode, "id", HexText(fNativeID));
    }
}

// Raises when the identifier is missing or malformed. The type is not read here, as the
// constructor has already set it, and a missing "zorvik" child leaves the driver identifier at 0,
// mirroring EncodeCommonXML.
void TZorvikMetadataParam::DecodeCommonXML(PXmlNode ParamNode) {
    if (!XmlHasAttr(ParamNode, "id") || !TryStringToGUID(XmlGetAttr(ParamNode, "id", ""), fID))
        throw EConvertError("not an identifier");
    fName = XmlGetText(Child(ParamNode, "name"));
    fNativeID = 0;
    // the parameter's own "zorvik" child is the one without children (the
    // readout's groups have theirs)
    for (PXmlNode child : ParamNode->Nodes)
        if (XmlCompareNames(child->Name, "zorvik") == 0 && child->Nodes.empty()) {
            if (!XmlHasAttr(child, "id")) throw EConvertError("no driver identifier");
            fNativeID = ParseCardinal(XmlGetAttr(child, "id", ""));
            break;
        }
}

void TZorvikMetadataParam::EncodeXML(PXmlNode Root) const {
    PXmlNode param, zorvik;
    EncodeCommonXML(Root, param, zorvik);
    AddValue(param, ValueText(), fDisplay);
}

void TZorvikMetadataParam::DecodeXML(PXmlNode ParamNode) {
    DecodeCommonXML(ParamNode);
    PXmlNode value = Child(ParamNode, "value");
    if (!value) throw EConvertError("no value");
    const std::string text = XmlGetText(value);
    ParseValue(text);
    // A stored display text wins, even an empty one; DisplayOf is asked only when the attribute is
    // absent.
    fDisplay = XmlHasAttr(value, "display") ? XmlGetAttr(value, "display", "") : DisplayOf(text);
}

// ---- boolean

TZorvikMetadataParamBoolean::TZorvikMetadataParamBoolean(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                         bool AValue)
    : TZorvikMetadataParam(AParam, iProfile), fBoolean(AValue) {}

// Decoding has to start in the derived constructor: only there does the call to ParseValue inside
// DecodeXML reach this class, and fBoolean is already constructed, so the parsed value is not
// overwritten afterwards.
TZorvikMetadataParamBoolean::TZorvikMetadataParamBoolean(PXmlNode ANode) : TZorvikMetadataParam(ptBoolean) {
    DecodeXML(ANode);
}

std::string TZorvikMetadataParamBoolean::ValueText() const { return fBoolean ? "1" : "0"; }

// Any non-zero integer counts as true, so "2" is read as true and written back as "1"; the word
// "true" raises.
void TZorvikMetadataParamBoolean::ParseValue(const std::string& AText) { fBoolean = ParseInteger(AText) != 0; }

bool TZorvikMetadataParamBoolean::IntegerValue(std::int64_t& AValue) const {
    AValue = fBoolean ? 1 : 0;
    return true;
}

// ---- enumeration

TZorvikMetadataParamEnum::TZorvikMetadataParamEnum(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                   std::uint32_t AValue)
    : TZorvikMetadataParam(AParam, iProfile), fEnum(AValue) {}

TZorvikMetadataParamEnum::TZorvikMetadataParamEnum(PXmlNode ANode) : TZorvikMetadataParam(ptEnum) { DecodeXML(ANode); }

// Written as fixed-width hexadecimal, so 5 becomes "0x00000005"; ParseCardinal accepts that form
// as well as plain decimal.
std::string TZorvikMetadataParamEnum::ValueText() const { return HexText(fEnum); }

void TZorvikMetadataParamEnum::ParseValue(const std::string& AText) { fEnum = ParseCardinal(AText); }

bool TZorvikMetadataParamEnum::IntegerValue(std::int64_t& AValue) const {
    AValue = fEnum;
    return true;
}

// ---- integer

TZorvikMetadataParamInteger::TZorvikMetadataParamInteger(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                         std::int64_t AValue)
    : TZorvikMetadataParam(AParam, iProfile), fInteger(AValue) {}

TZorvikMetadataParamInteger::TZorvikMetadataParamInteger(PXmlNode ANode) : TZorvikMetadataParam(ptInteger) {
    DecodeXML(ANode);
}

std::string TZorvikMetadataParamInteger::ValueText() const { return std::to_string(fInteger); }

void TZorvikMetadataParamInteger::ParseValue(const std::string& AText) { fInteger = ParseInteger(AText); }

bool TZorvikMetadataParamInteger::IntegerValue(std::int64_t& AValue) const {
    AValue = fInteger;
    return true;
}

// ---- float

TZorvikMetadataParamFloat::TZorvikMetadataParamFloat(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                     double AValue)
    : TZorvikMetadataParam(AParam, iProfile), fFloat(AValue) {}

TZorvikMetadataParamFloat::TZorvikMetadataParamFloat(PXmlNode ANode) : TZorvikMetadataParam(ptFloat) {
    DecodeXML(ANode);
}

std::string TZorvikMetadataParamFloat::ValueText() const { return XmlFloatToText(fFloat); }

void TZorvikMetadataParamFloat::ParseValue(const std::string& AText) {
    if (!XmlTextToFloat(TrimSpace(AText), fFloat)) throw EConvertError("not a number");
}

// ---- text

TZorvikMetadataParamString::TZorvikMetadataParamString(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                       const std::string& AValue)
    : TZorvikMetadataParam(AParam, iProfile), fString(AValue) {}

TZorvikMetadataParamString::TZorvikMetadataParamString(PXmlNode ANode) : TZorvikMetadataParam(ptString) {
    DecodeXML(ANode);
}

std::string TZorvikMetadataParamString::ValueText() const { return fString; }

// Kept exactly as given, without the trimming that the number entries apply, because spaces may
// belong to the text.
void TZorvikMetadataParamString::ParseValue(const std::string& AText) { fString = AText; }

// ---- readout

TZorvikMetadataParamReadout::TZorvikMetadataParamReadout(TZorvikParamInterface* AParam, std::int32_t iProfile,
                                                         const TZorvikADCInterface* AEntry)
    : TZorvikMetadataParam(AParam, iProfile) {
    // The base constructor has already refused a null parameter. The entry must be linked to a
    // speed and the speed to a port, since both are followed at once.
    if (!AEntry) throw EAbort();
    const TZorvikSpeedInterface* speed = AEntry->Speed();
    const TZorvikPortInterface* port = speed->Port();
    fGroups[gPort] = {PARAM_READOUT_PORT, port->Value(), port->Name()};
    fGroups[gSpeedIndex] = {PARAM_SPDTAB_INDEX, speed->SpeedIndex(), speed->RateAsString()};
    fGroups[gPixelTime] = {PARAM_PIX_TIME, speed->PixelTime(), speed->PixelTimeAsString()};
    fGroups[gBits] = {PARAM_BIT_DEPTH, speed->Bits(), speed->BitsAsString()};
    fGroups[gGainIndex] = {PARAM_GAIN_INDEX, AEntry->GainIndex(), std::to_string(AEntry->GainIndex())};
    fGroups[gADCOffset] = {PARAM_ADC_OFFSET, AEntry->Offset(), std::to_string(AEntry->Offset())};
}

TZorvikMetadataParamReadout::TZorvikMetadataParamReadout(PXmlNode ANode) : TZorvikMetadataParam(ptReadout) {
    DecodeXML(ANode);
}

void TZorvikMetadataParamReadout::EncodeXML(PXmlNode Root) const {
    PXmlNode param, zorvik;
    EncodeCommonXML(Root, param, zorvik);
    // the entry's own text, which the groups cannot give back (the gain name)
    XmlAddAttr(param, "display", fDisplay);
    for (int i = 0; i < gCount; ++i) {
        const TGroup& g = fGroups[i];
        PXmlNode group = XmlAddNode(param, "zorvik");
        XmlAddAttr(group, "id", HexText(g.NativeID));
        XmlAddNode(group, "name", ReadoutGroups[i].Name);
        // The port is written in hexadecimal and the other groups in decimal, so a port of 1
        // becomes "0x00000001" and a gain index of 1 becomes "1".
        AddValue(group, i == gPort ? HexText(static_cast<std::uint32_t>(g.Value)) : std::to_string(g.Value), g.Display);
    }
}

// Groups are matched by name, in whatever order they appear. Unknown names and repeats of a group
// already read are ignored, but a recognised group without value or identifier raises, and so does
// a missing group, so an entry is either complete or dropped.
void TZorvikMetadataParamReadout::DecodeXML(PXmlNode ParamNode) {
    DecodeCommonXML(ParamNode);
    bool found[gCount] = {};
    for (PXmlNode child : ParamNode->Nodes) {
        if (XmlCompareNames(child->Name, "zorvik") != 0 || child->Nodes.empty()) continue;
        const std::string name = XmlGetText(Child(child, "name"));
        int i = 0;
        while (i < gCount && name != ReadoutGroups[i].Name) ++i;
        if (i == gCount || found[i]) continue;
        PXmlNode value = Child(child, "value");
        if (!value || !XmlHasAttr(child, "id")) throw EConvertError("incomplete readout group");
        TGroup g;
        g.NativeID = ParseCardinal(XmlGetAttr(child, "id", ""));
        const std::string text = XmlGetText(value);
        // The port is read as an unsigned 32-bit value, the others as signed ones, so an ADC
        // offset of -5 is accepted while a port of -1 raises.
        g.Value = i == gPort ? std::int64_t(ParseCardinal(text)) : std::int64_t(ParseInt32(text));
        g.Display = XmlHasAttr(value, "display") ? XmlGetAttr(value, "display", "") : text;
        fGroups[i] = g;
        found[i] = true;
    }
    // Joins the group texts in table order as a fallback: texts "A", "B" and "C" would begin "A,
    // B, C".
    fDisplay.clear();
    for (int i = 0; i < gCount; ++i) {
        if (!found[i]) throw EConvertError("missing readout group");
        fDisplay += (i ? ", " : "") + fGroups[i].Display;
    }
    // the text shown when the record was captured; records without it show
    // their groups' texts
    if (XmlHasAttr(ParamNode, "display")) fDisplay = XmlGetAttr(ParamNode, "display", "");
}

// ===========================================================================
// The record

TZorvikMetadata::TZorvikMetadata(TZorvikCameraInterface* ACamera, std::int32_t iProfile) {
    // Without a camera the record is still valid, with an empty version and no entries; a missing
    // system or parameter list is handled the same way.
    TZorvikSystemInterface* system = ACamera ? ACamera->ZorvikSystem() : nullptr;
    fZorvikVersion = system ? system->VersionAsString() : std::string();
    if (TZorvikParamsInterface* params = ACamera ? ACamera->Params() : nullptr)
        fMetadataParams = params->FetchMetadata(iProfile);
}

TZorvikMetadata::TZorvikMetadata(PXmlNode Root) { DecodeXML(Root); }

// Returns the first match, so a later entry with the same identifier is hidden. The record keeps
// ownership, and the pointer is good only until the entries are replaced, as DecodeXML does.
const TZorvikMetadataParamInterface* TZorvikMetadata::Find(const TGUID& AID) const {
    for (const auto& p : fMetadataParams)
        if (p->ID() == AID) return p.get();
    return nullptr;
}

std::int32_t TZorvikMetadata::PixelDimension() const {
    // The list order is the priority: a pixel distance is preferred to a pixel size, and serial to
    // parallel. The first identifier present decides the answer; if its entry has no integer value
    // the result is 0 and the later ones are not tried.
    for (const TGUID& id : {SerialPixelDistanceID, ParallelPixelDistanceID, SerialPixelSizeID, ParallelPixelSizeID})
        if (auto* p = dynamic_cast<const TZorvikMetadataParam*>(Find(id))) {
            std::int64_t v = 0;
            return p->IntegerValue(v) ? static_cast<std::int32_t>(v) : 0;
        }
    return 0;
}

std::int32_t TZorvikMetadata::Binning() const {
    std::int64_t v = 0;
    if (auto* p = dynamic_cast<const TZorvikMetadataParam*>(Find(BinningID)); p && p->IntegerValue(v))
        return static_cast<std::int32_t>(v & 0xFFFF);
    return 1;
}

// Falls back to 16 when the record has no readout entry, or when the entry with that identifier is
// of another class.
std::int32_t TZorvikMetadata::ADCBits() const {
    if (auto* p = dynamic_cast<const TZorvikMetadataParamReadout*>(Find(ReadoutID))) return p->Bits();
    return 16;
}

// Root is the parent under which a new "camera-state" element is added, whereas DecodeXML expects
// to be given that element itself. Passing it the parent would find neither the component nor the
// entries.
void TZorvikMetadata::EncodeXML(TXmlNode* Root) const {
    if (!Root) return;
    PXmlNode state = XmlAddNode(Root, "camera-state");
    if (!fComponent.empty()) XmlAddAttr(state, "component", fComponent);
    PXmlNode zorvik = XmlAddNode(state, "zorvik");
    XmlAddNode(zorvik, "version", fZorvikVersion);
    PXmlNode params = XmlAddNode(state, "params");
    // Entries are held through their interface; one not built on TZorvikMetadataParam cannot write
    // itself and is left out.
    for (const auto& p : fMetadataParams)
        if (auto* entry = dynamic_cast<const TZorvikMetadataParam*>(p.get())) entry->EncodeXML(params);
}

// Clears the record first, so nothing from earlier contents survives, even when Root is null. A
// record without a version reads "Unknown", unlike one captured without a system, whose version is
// empty.
void TZorvikMetadata::DecodeXML(TXmlNode* Root) {
    fMetadataParams.clear();
    fComponent.clear();
    fZorvikVersion = "Unknown";
    if (!Root) return;
    fComponent = XmlGetAttr(Root, "component", "");
    if (PXmlNode version = Child(Child(Root, "zorvik"), "version")) fZorvikVersion = XmlGetText(version);
    PXmlNode params = Child(Root, "params");
    if (!params) return;
    for (PXmlNode node : params->Nodes) {
        if (XmlCompareNames(node->Name, "param") != 0) continue;
        const std::string type = XmlGetAttr(node, "type", "");
        try {
            std::unique_ptr<TZorvikMetadataParamInterface> entry;
            if (SameTextAscii(type, "boolean"))
                entry = std::make_unique<TZorvikMetadataParamBoolean>(node);
            else if (SameTextAscii(type, "enum"))
                entry = std::make_unique<TZorvikMetadataParamEnum>(node);
            else if (SameTextAscii(type, "integer"))
                entry = std::make_unique<TZorvikMetadataParamInteger>(node);
            else if (SameTextAscii(type, "float"))
                entry = std::make_unique<TZorvikMetadataParamFloat>(node);
            else if (SameTextAscii(type, "string"))
                entry = std::make_unique<TZorvikMetadataParamString>(node);
            else if (SameTextAscii(type, "readout"))
                entry = std::make_unique<TZorvikMetadataParamReadout>(node);
            // An absent or unknown type word leaves the entry null, and the node is passed over
            // without an error.
            if (entry) fMetadataParams.push_back(std::move(entry));
        } catch (const std::exception&) {
            // a bad entry is dropped; the others are still read
        }
    }
}
