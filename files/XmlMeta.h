#pragma once
// The element readers of QXML documents (files/XmlFiles.h): images, colour
// tables and chord tables from a parsed tree. Names compare through
// XmlCompareNames (case-sensitively unless XmlIgnoreCase is on).
//
// The trees come from files and the clipboard, so nothing in them is trusted:
// no reader raises, every fault gives a null array or an empty table, and no
// payload is decoded beyond the memory made for it. An array whose size
// overflows, whose memory would exceed the memory limit or whose payload text
// is too short to have been written for it is refused; a chord list must be a
// dtInt32 array of 7 × n, and run data must match the table's pixel count,
// frames and runs.

#include <cstdint>
#include <string_view>

#include "core/ArrayDefs.h"
#include "core/ChordDefs.h"
#include "core/XmlDefs.h"

// Element texts up to this length are copied into the tree (without line
// breaks); longer ones (the payloads) stay in the parsed text.
constexpr std::int64_t QxmlKeptContent = 80;

// The node is named "tanwick".
bool IsQxmlRoot(PXmlNode Node);
// The numbers of "image" and "spectrum" children of a QXML root; true when
// either is above 0. Both 0 and false for any other node.
bool CountQxmlItems(PXmlNode Node, std::int32_t& nImages, std::int32_t& nSpectra);
// The first "image" or "spectrum" child; nil when none or for nil.
PXmlNode FindQxmlItem(PXmlNode Root);
// Reads an "image" item: its array and, for arrays other than dtUInt1 and the
// colour types, its first "colortable" (a faulty table leaves Palette null).
// With InfoOnly, type and sizes only. False, with both null, when the node is
// not an "image" or its array cannot be read. What the arrays hold is the
// caller's.
bool XmlToImage(PXmlNode Node, TArray& Image, TArray& Palette, bool InfoOnly);
// The array that the node's children describe, with its payload decoded from
// the child DataName ("data" when empty) unless InfoOnly; null on any fault.
TArray XmlToArray(PXmlNode Node, bool InfoOnly, std::string_view DataName = {});
// A dtColor8 table of "count" div 3 entries; null on any fault.
TArray XmlToColorTable(PXmlNode Node, bool InfoOnly);
// The table a "chordtable" element describes; empty when a child is faulty.
TChordTable XmlToChordTable(PXmlNode Node);
// A deep copy of Node when it has that name, else of its first child of that
// name; the copy holds its texts itself (nothing points into the parsed
// text). Nil when there is none.
PXmlNode CopyXmlSubtree(PXmlNode Node, std::string_view Name);
// Reads the first "chordtable" child of the root of the document in Buffer
// (Size bytes, or up to a zero byte) into Table; true when it has chords. A
// buffer that does not parse leaves Table as it was; otherwise Table receives
// what was read (empty on a fault). Never raises.
bool ReadChordTableXml(const void* Buffer, std::int64_t Size, TChordTable& Table);
