#include "files/XmlMeta.h"

#include <cstdlib>
#include <new>

#include "core/MemoryUtils.h"
#include "core/TextEncoding.h"
#include "core/TypeUtils.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "platform/text/Format.h"

namespace {

// The integer text of an element: false when it is none or not a 32-bit value.
bool ElementInteger(PXmlNode node, std::int64_t& value) {
    return TryStrToInt64(node->Value, value) && value >= INT32_MIN && value <= INT32_MAX;
}

// The most bytes that the payload text of a node can decode to.
std::int64_t PayloadCapacity(PXmlNode node) {
    const std::int64_t chars = node->Value.empty() ? node->nChars : static_cast<std::int64_t>(node->Value.size());
    switch (TextEncodingFromName(XmlGetAttrText(node, "encoding"))) {
        case 0: return chars / 2;
        case 1: return chars / 4 * 3 + 2;
        default: return 0;
    }
}

// Allocates the array's memory and decodes the payload of `data` into it; false
// (nothing left allocated) when the payload cannot fill it or does not decode.
bool LoadPayload(TArray& a, PXmlNode data) {
    const std::int64_t size = a.DataSize();
    if (!data || size <= 0 || size == INT64_MAX || size > PayloadCapacity(data)) return false;
    try {
        a.AllocData();
    } catch (...) {  // beyond the memory limit
        return false;
    }
    if (!XmlDecodeData(data, a.Data(), size)) {
        a.FreeData();
        return false;
    }
    return true;
}

}  // namespace

bool IsQxmlRoot(PXmlNode Node) { return XmlIsNode(Node, "tanwick"); }

bool CountQxmlItems(PXmlNode Node, std::int32_t& nImages, std::int32_t& nSpectra) {
    nImages = nSpectra = 0;
    if (!IsQxmlRoot(Node)) return false;
    nImages = XmlCountNodes(Node, "image");
    nSpectra = XmlCountNodes(Node, "spectrum");
    return nImages > 0 || nSpectra > 0;
}

PXmlNode FindQxmlItem(PXmlNode Root) {
    if (!Root) return nullptr;
    for (PXmlNode child : Root->Nodes)
        if (XmlIsNode(child, "image") || XmlIsNode(child, "spectrum")) return child;
    return nullptr;
}

TArray XmlToArray(PXmlNode Node, bool InfoOnly, std::string_view DataName) {
    if (!Node) return TArray::Null();
    if (DataName.empty()) DataName = "data";
    TDataType type = dtNull;
    std::int64_t channels = 1, xs = 0, ys = 0, zs = 0, ts = 0;
    for (PXmlNode child : Node->Nodes) {
        if (XmlIsNode(child, "datatype") || XmlIsNode(child, "type")) {
            type = StrToDataType(XmlGetText(child));
            if (type < dtUInt1 || type > dtColor16) return TArray::Null();
            continue;
        }
        std::int64_t* field = XmlIsNode(child, "channels") ? &channels
                              : XmlIsNode(child, "xsize")  ? &xs
                              : XmlIsNode(child, "ysize")  ? &ys
                              : XmlIsNode(child, "zsize")  ? &zs
                              : XmlIsNode(child, "tsize")  ? &ts
                                                           : nullptr;
        if (!field) continue;
        std::int64_t v = 0;
        if (!ElementInteger(child, v)) return TArray::Null();
        // a negative size describes no array (its magnitude is no guess at one)
        if (v < 0 || v > INT32_MAX) return TArray::Null();
        if (v < 1 && field != &zs && field != &ts) return TArray::Null();
        *field = v;
    }
    if (zs < 1) zs = 1;
    if (ts < 1) ts = 1;
    if (type == dtNull || xs < 1 || ys < 1) return TArray::Null();
    // a pixel's bytes are a 32-bit figure
    if (std::int64_t(DataTypeByteSizes[type]) * channels > INT32_MAX) return TArray::Null();
    TArray a = TArray::CreateTemplate(type, 1, std::int32_t(xs), std::int32_t(ys), std::int32_t(zs), std::int32_t(ts));
    // a colour array keeps the channel count read, so that it fails validation
    a.SetConfig(dtNull, std::int32_t(channels));
    // sizes whose product overflows describe no array
    if (a.DataSize() == INT64_MAX) return TArray::Null();
    if (InfoOnly) return a;
    if (!a.IsValid() || !LoadPayload(a, XmlFindNode(Node, DataName))) return TArray::Null();
    return a;
}

TArray XmlToColorTable(PXmlNode Node, bool InfoOnly) {
    if (!Node || !XmlHasAttr(Node, "count")) return TArray::Null();
    std::int64_t count = 0;
    if (!TryStrToInt64(XmlGetAttrText(Node, "count"), count) || count < 3) return TArray::Null();
    if (count / 3 > INT32_MAX) return TArray::Null();
    TArray table = TArray::CreateTemplate(dtColor8, 1, std::int32_t(count / 3));
    if (InfoOnly) return table;
    if (!LoadPayload(table, Node)) return TArray::Null();
    return table;
}

bool XmlToImage(PXmlNode Node, TArray& Image, TArray& Palette, bool InfoOnly) {
    Image = TArray::Null();
    Palette = TArray::Null();
    if (!XmlIsNode(Node, "image")) return false;
    Image = XmlToArray(Node, InfoOnly, "data");
    if (Image.IsNull()) return false;
    if (!Image.IsBinary() && !Image.IsColor())
        if (PXmlNode table = XmlFindNode(Node, "colortable")) Palette = XmlToColorTable(table, InfoOnly);
    return true;
}

namespace {

// The run data must line up with the table: one row of the table's pixel count
// in each of its frames, and every run's pixels inside a frame.
bool RunDataFits(const TChordTable& t, const TArray& rle) {
    if (rle.XSize() != t.PixelCount() || rle.YSize() != 1 || rle.ZSize() != t.ZSize() || rle.TSize() != t.TSize())
        return false;
    for (std::int64_t i = 0; i < t.ChordCount(); ++i) {
        const TChord& c = t.Chord(i);
        if (c.x2 < c.x1 || c.Index < 0 || c.Index + c.Length() > t.PixelCount()) return false;
    }
    return true;
}

// Every run goes left to right and all runs together hold at most 2^31 - 1
// pixels, the reach of a chord's pixel index.
bool ChordsWellFormed(const TChordTable& t) {
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < t.ChordCount(); ++i) {
        const TChord& c = t.Chord(i);
        if (c.x2 < c.x1) return false;
        total += c.Length();
        if (total > INT32_MAX) return false;
    }
    return true;
}

}  // namespace

TChordTable XmlToChordTable(PXmlNode Node) {
    TChordTable t = TChordTable::Null();
    if (!Node) return t;
    TArray rle;  // the run data adopted, checked once every child is read
    bool fault = false;
    try {
        for (PXmlNode child : Node->Nodes) {
            if (XmlIsNode(child, "chords")) {
                TArray a = XmlToArray(child, false, "data");
                if (a.IsNull()) {
                    fault = true;
                } else if (a.DataType() != dtInt32 || a.ChannelCount() != 1 || a.XSize() != ChordFieldCount ||
                           a.ZSize() != 1 || a.TSize() != 1) {
                    a.FreeData();
                    fault = true;
                } else {
                    t.SetBuffer(static_cast<PChordArray>(a.Data()), a.YSize(), true);
                    rle = TArray::Null();  // freed with the old chords
                }
            } else if (XmlIsNode(child, "offset")) {
                t.SetOffset(XmlGetPoint(child));
            } else if (XmlIsNode(child, "originalsize")) {
                t.SetOrigSize(XmlGetPoint(child));
            } else if (XmlIsNode(child, "rledata")) {
                TArray a = XmlToArray(child, false, "data");
                if (a.IsNull()) {
                    fault = true;
                } else {
                    t.SetRleBuffer(a.Data(), a.DataType(), a.ChannelCount(), a.ZSize(), a.TSize(), true);
                    rle = a;
                }
            } else {
                const bool scanned = XmlIsNode(child, "scanned"), objects = XmlIsNode(child, "objects"),
                           pixels = XmlIsNode(child, "npixels"),
                           zsize = XmlIsNode(child, "zsize") || XmlIsNode(child, "nframes"),
                           tsize = XmlIsNode(child, "tsize");
                if (!(scanned || objects || pixels || zsize || tsize)) continue;
                std::int64_t v = 0;
                if (!ElementInteger(child, v) || (!scanned && v < 0)) {
                    fault = true;
                } else if (scanned) {
                    t.SetScanned(v != 0);
                } else if (objects) {
                    t.SetObjectCount(v);
                } else if (pixels) {
                    t.SetPixelCount(v);
                } else if (zsize) {
                    t.SetZSize(v);
                } else {
                    t.SetTSize(v);
                }
            }
            if (fault) break;
        }
        if (!fault && !ChordsWellFormed(t)) fault = true;
        // run data adopted without chords to go with it is freed with the table
        if (!fault && t.RleData() && (t.IsNull() || !RunDataFits(t, rle))) fault = true;
        // without run data the indexes and the pixel count come from the chords,
        // whatever the file says, so that buffers sized by them fit the runs
        if (!fault && !t.RleData()) t.IndexChords(true);
    } catch (...) {
        fault = true;
    }
    if (fault) t.FreeAndNull();
    return t;
}

namespace {

// The texts left in the file, as the parser keeps the short ones: without the
// line breaks with which the writer cuts a long text into lines.
void LoadTextsWithoutBreaks(PXmlNode Node) {
    if (Node->Value.empty() && Node->Start && Node->nChars > 0) {
        const std::string_view raw(Node->Start, static_cast<std::size_t>(Node->nChars));
        Node->Value.reserve(raw.size());
        for (char c : raw)
            if (c != '\r' && c != '\n') Node->Value += c;
    }
    for (PXmlNode child : Node->Nodes) LoadTextsWithoutBreaks(child);
}

}  // namespace

PXmlNode CopyXmlSubtree(PXmlNode Node, std::string_view Name) {
    if (!Node) return nullptr;
    PXmlNode source = XmlIsNode(Node, Name) ? Node : XmlFindPath(Node, Name, false);
    PXmlNode copy = XmlCloneNode(source);
    if (!copy) return nullptr;
    LoadTextsWithoutBreaks(copy);
    XmlClearRawText(copy);
    return copy;
}

bool ReadChordTableXml(const void* Buffer, std::int64_t Size, TChordTable& Table) {
    if (!Buffer || Size <= 0) return false;
    PXmlNode root = nullptr;
    try {
        TXmlParser parser(static_cast<const char*>(Buffer), static_cast<std::size_t>(Size));
        TXmlForeignNames foreign;
        root = XmlParseDocument(parser, QxmlKeptContent, true, &foreign);
        // A table is pasted whole or not at all: a text read only in part
        // (cut short, or faulty past some point) is refused like one that
        // does not read, and the table given stays as it was.
        if (!root || !foreign.Rest.empty()) {
            XmlFreeNode(root);
            return false;
        }
        TChordTable read = XmlToChordTable(XmlFindNode(root, "chordtable"));
        XmlFreeNode(root);
        root = nullptr;
        if (read.IsNull()) return false;
        Table = std::move(read);
    } catch (...) {
        XmlFreeNode(root);
        return false;
    }
    return true;
}
