#pragma once
// Building, searching, reading and writing XML trees (core/XmlDefs.h).
//
// Every routine accepts a null node and then does nothing or returns null,
// empty, 0 or -1. Names compare through XmlCompareNames: case-sensitively, or
// ignoring ASCII case when the application setting XmlIgnoreCase is on.
//
// Text in the tree is UTF-8 and kept escaped: XmlSetText/XmlAddNode/XmlAddAttr
// escape ("&" first, then ">", "<", "'" and '"'), XmlGetText and the attribute
// getters unescape; the typed getters read the stored value as it is.
// Numbers are written with a decimal point whatever the user's locale, and read
// with a point or a comma; values that are not finite are written and read as
// "NAN", "INF" and "-INF". Names and texts are kept as UTF-8 (see Escaping).
//
// The text form: CR LF line ends, no indentation; an element without children
// whose one-line form is shorter than 80 characters is one line, any other is
// its start tag, its text in lines of 80 characters, its children and its end
// tag, each on lines of their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/TypeDefs.h"
#include "core/XmlDefs.h"

class TStream;
class TXmlParser;

// Tree building and traversal
PXmlNode XmlNewNode(std::string_view name, std::string_view text = {}, std::int64_t tag = 0);
PXmlNode XmlAddNode(PXmlNode parent, std::string_view name, std::string_view text = {}, std::int64_t tag = 0);
void XmlAppendNode(PXmlNode parent, PXmlNode node);
void XmlDetachNode(PXmlNode node);
void XmlMoveNode(PXmlNode node, PXmlNode newParent);
void XmlReplaceNode(PXmlNode parent, PXmlNode node);
void XmlDeleteNode(PXmlNode node);
void XmlFreeNode(PXmlNode node);
void XmlClearNodes(PXmlNode node);
PXmlNode XmlCloneNode(PXmlNode node);
void XmlCopyNodes(PXmlNode source, PXmlNode dest);
void XmlMergeNodes(PXmlNode source, PXmlNode dest);
bool XmlIsNode(PXmlNode node, std::string_view name);
PXmlNode XmlFindNode(PXmlNode node, std::string_view name, std::int64_t n = 0);
std::int32_t XmlCountNodes(PXmlNode node, std::string_view name);
// Names separated by runs of " >#,;|"; a leading "*" names the start node itself.
PXmlNode XmlFindPath(PXmlNode node, std::string_view path, bool create = false);
bool XmlPathExists(PXmlNode node, std::string_view path);
int XmlCompareNames(std::string_view a, std::string_view b);

// Escaping: text is cut at a zero character, made UTF-8 (text that is not is
// converted from the ANSI code page), and control characters other than tab,
// line feed and carriage return, and U+FFFE and U+FFFF, which XML 1.0 does not
// allow, become U+FFFD. Attribute values write tab and line breaks as character
// references, which XmlUnescape turns back.
std::string XmlEscape(std::string_view text);
std::string XmlEscapeAttr(std::string_view text);
std::string XmlUnescape(std::string_view text);

// Text and typed values
std::string XmlGetText(PXmlNode node);
void XmlSetText(PXmlNode node, std::string_view text);
bool XmlGetBoolean(PXmlNode node);       // raises EConvertError on text that is no integer
std::int32_t XmlGetInteger(PXmlNode node);
std::int64_t XmlGetInt64(PXmlNode node);
double XmlGetFloat(PXmlNode node);       // a point or a comma as decimal separator
void XmlSetInteger(PXmlNode node, std::int64_t value);
void XmlSetFloat(PXmlNode node, double value);  // 15 significant digits, decimal point
void XmlSetIntegerPair(PXmlNode node, std::int32_t a, std::int32_t b);
TPoint XmlGetPoint(PXmlNode node);
void XmlSetPoint(PXmlNode node, TPoint point);
TXmlIntegerList XmlGetIntegerList(PXmlNode node);
TXmlFloatList XmlGetFloatList(PXmlNode node);
// The text forms of numbers in XML text.
std::string XmlFloatToText(double value);
bool XmlTextToFloat(std::string_view text, double& value);

// Attributes
std::int32_t XmlAddAttr(PXmlNode node, std::string_view name, std::string_view value);
std::int32_t XmlIndexOfAttr(PXmlNode node, std::string_view name);
bool XmlHasAttr(PXmlNode node, std::string_view name);
std::string XmlGetAttr(PXmlNode node, std::string_view name, std::string_view defaultValue);
std::string XmlGetAttrText(PXmlNode node, std::string_view name);
std::string XmlGetAttrByIndex(PXmlNode node, std::int32_t index);
std::int32_t XmlGetAttrInteger(PXmlNode node, std::string_view name);
void XmlSetAttrText(PXmlNode node, std::int32_t index, std::string_view value);
bool XmlIsAttrIndex(PXmlNode node, std::int32_t index);
void XmlDeleteAttr(PXmlNode node, std::int32_t index);
void XmlRemoveAttr(PXmlNode node, std::string_view name);

// Reading and writing
// Builds a tree from the whole of the parser's buffer: well-formed text as
// libxml2 reads it, other text through the parser's recovery; where that
// fails, the elements read before the fault are kept and the rest is listed
// (TXmlForeignNames::Rest). Raises EXmlError when no element was read before
// the fault; null when the text holds no element. Texts longer than
// maxContent (0: no limit) stay in the buffer, reached through Start/nChars.
// Each name and text is judged by itself, never the document as a whole. A
// name that XML does not allow costs only itself: the element or attribute
// is kept under XmlSafeName's form (an attribute whose new name its element
// already has is left out); a name of bytes that are not UTF-8 is read as
// 8-bit text; a text that is not UTF-8 or holds characters XML does not
// allow is kept with those bytes read as 8-bit text and those characters as
// U+FFFD. Each such change is listed in `foreign` when it is given; every
// other name and text is read exactly as written, and every tree read can be
// written again.
PXmlNode XmlParseDocument(TXmlParser& parser, std::int64_t maxContent, bool stripLineBreaks,
                          TXmlForeignNames* foreign = nullptr);
void XmlLoadNodeValues(PXmlNode node);
// Forgets the raw text positions of the whole tree (after XmlLoadNodeValues,
// so that nothing points into a parsed buffer that goes).
void XmlClearRawText(PXmlNode node);
// Reads `count` bytes of the stream and parses them (foreign names as
// XmlParseDocument takes them); null on any failure.
PXmlNode XmlReadFromStream(TStream& stream, std::int64_t count, TXmlForeignNames* foreign = nullptr);
// A name XML 1.0 allows made from a UTF-8 name: every character a name may
// not hold where it stands becomes "_", and a name that may not begin with
// its first character ("1x", "-u", a combining mark) gets "_" before it;
// "" gives "_". A name XML allows is returned as it is.
std::string XmlSafeName(std::string_view name);
// Raises EXmlError when the tree, written inside `enclosing` open elements,
// could not be read back: nested deeper than the reader takes (MaxXmlDepth),
// or an element or attribute name that XML does not allow ("a b", "1x", "").
void XmlCheckWritable(PXmlNode node, int enclosing);
// Returns the number of bytes written; stream errors propagate. A tree that
// XmlCheckWritable refuses raises EXmlError before anything is written.
std::int64_t XmlWriteToStream(PXmlNode node, TStream& stream, bool header);
// A new block (AllocBlock; free it with FreeBlock) holding the text and one zero
// byte; null when writing fails. `length`, when given, receives the text's length.
void* XmlWriteToBuffer(PXmlNode node, bool header, std::int64_t* length = nullptr);
// The text as a string.
std::string XmlWriteToString(PXmlNode node, bool header);
// Decodes a payload element ("encoding" hex or base64, "count" bytes) into at
// most `size` bytes of `buffer`.
bool XmlDecodeData(PXmlNode node, void* buffer, std::int64_t size);
