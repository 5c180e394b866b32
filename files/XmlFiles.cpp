/*
 * Writes images and chord tables as QXML text and reads QXML images back. TWriteXml gathers its
 * text in FBuffer through Put and Reserve and passes it to the stream as the buffer fills;
 * EndWrite sends the last piece. TWriteXmlImage and ChordTableToGlobalXml drive it in a fixed
 * order: BeginWrite, start of the item, contents, end of the item, EndWrite. TReadXmlImage parses
 * the text into FTree in Identify; ReadInfo and ReadData then take the first item of that tree,
 * the one for sizes only, the other with pixels and metadata.
 */
#include "files/XmlFiles.h"

#include <charconv>
#include <cstring>

#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "core/TextEncoding.h"
#include "core/TypeUtils.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/XmlMeta.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

namespace {

// Put and Reserve flush first when an addition would take FLength past this, so the pending text
// never exceeds 65536 bytes.
constexpr std::int64_t kXmlFlushAt = 1 << 16;
// Payload characters in a full line: 40 bytes in hex, 80 / 4 * 3 = 60 bytes in base64. Keep it a
// multiple of 4: base64 turns 3 bytes into 4 characters, so only then do full lines end on a whole
// group, without padding in the middle of the payload.
constexpr std::int64_t kLineChars = 80;

// Numbers in QXML text use a decimal point whatever the user's locale.
const TFormatSettings kXmlPointSettings{'.', ','};

// The placeholders of these texts must keep the order and kind of the arguments in the Format
// calls below, %d for integers and %s for texts.
RESOURCE_STRING(SQxmlEndsEarly, "%s: the file ends after %d bytes (%s)");
RESOURCE_STRING(SQxmlFaultAt, "%s: %s, at byte %d");
RESOURCE_STRING(SQxmlReason, "%s: %s");
RESOURCE_STRING(SQxmlEmpty, "the file is empty");
RESOURCE_STRING(SQxmlNoElement, "the file holds no element");
RESOURCE_STRING(SQxmlTooLarge, "the file's %d bytes are more than the memory limit of %d bytes");
RESOURCE_STRING(SQxmlRootIs, "the root element is <%s>, not <%s>");
RESOURCE_STRING(SQxmlNoItem, "the element <%s> holds no <image> or <spectrum>");
RESOURCE_STRING(SQxmlBadImage, "the datatype, the size or the data of its <image> cannot be read");

// A QXML error of Code with its reason after the table text.
[[noreturn]] void XmlFilesFail(std::int32_t Code, const std::string& Reason) {
    EFileError e(Code);
    // e.Message() is still the table text for Code here; it is read before SetMessage replaces it.
    e.SetMessage(Format(LoadResString(SQxmlReason), {e.Message(), Reason}));
    throw e;
}

// "Invalid QXML file" with what the scanner found in a file of Size bytes:
// where the file ends for one cut short, else the byte of the fault.
[[noreturn]] void XmlFilesFailParse(const EXmlError& Why, std::int64_t Size) {
    EFileError e(50);
    // A text that ends early is reported by the file's size, even if the parser also gives an
    // offset. A negative offset counts as no position, and then only the reason is shown.
    if (Why.EndsEarly)
        e.SetMessage(Format(LoadResString(SQxmlEndsEarly), {e.Message(), Size, Why.Message()}));
    else if (Why.Offset >= 0)
        e.SetMessage(Format(LoadResString(SQxmlFaultAt), {e.Message(), Why.Message(), Why.Offset}));
    else
        e.SetMessage(Format(LoadResString(SQxmlReason), {e.Message(), Why.Message()}));
    throw e;
}

std::string IntText(std::int64_t v) {
    // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room and its error code needs no check. It adds no terminating null, hence the string is
    // built up to r.ptr.
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace

// ---- TWriteXml ---------------------------------------------------------------------

TWriteXml::TWriteXml(TStream* AStream)
    : TWriteStream(AStream), FBuffer(new char[kXmlFlushAt + 2 * kLineChars]), FBinaryCode(XmlBinaryCode()) {}

// Does not flush: text still pending is dropped, so a document abandoned after an exception causes
// no further write to the stream.
TWriteXml::~TWriteXml() = default;

void TWriteXml::Flush() {
    if (FLength > 0) {
        const std::int64_t n = FLength;
        // Reset before the write, so that text whose write throws is not sent a second time by a
        // later Flush.
        FLength = 0;
        WriteToStream(FBuffer.get(), n);
    }
}

void TWriteXml::Put(std::string_view Text) {
    const auto n = static_cast<std::int64_t>(Text.size());
    // With 65000 bytes pending, a text of 1000 would make 66000, so the 65000 go out first and the
    // text starts an empty buffer. A text longer than 65536 bytes then goes straight from the
    // caller's memory; flushing before it keeps the output in order.
    if (FLength + n > kXmlFlushAt) {
        Flush();
        if (n > kXmlFlushAt) {
            WriteToStream(Text.data(), n);
            return;
        }
    }
    std::memcpy(FBuffer.get() + FLength, Text.data(), Text.size());
    FLength += n;
}

// Room for n (at most two lines of) characters at the end of the buffer.
char* TWriteXml::Reserve(std::int64_t n) {
    // The n characters count as written from here on, so the caller must fill them all, and before
    // the next call that may flush or append.
    if (FLength + n > kXmlFlushAt) Flush();
    char* p = FBuffer.get() + FLength;
    FLength += n;
    return p;
}

// A start tag on a line of its own.
void TWriteXml::PutStartLine(std::string_view Name) {
    AddOpenTag(Name);
    AddLineBreak(1);
}

void TWriteXml::AddDeclaration() { Put("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"); }

void TWriteXml::AddOpenTag(std::string_view Name) {
    Put("<");
    Put(Name);
    Put(">");
}

void TWriteXml::AddCloseTag(std::string_view Name) {
    Put("</");
    Put(Name);
    Put(">\r\n");
}

void TWriteXml::BeginOpenTag(std::string_view Name) {
    Put("<");
    Put(Name);
}

void TWriteXml::EndOpenTag(bool Empty) { Put(Empty ? "/>\r\n" : ">"); }

// Belongs between BeginOpenTag and EndOpenTag. Only the value is escaped; Name goes out as it
// stands.
void TWriteXml::AddAttribute(std::string_view Name, std::string_view Value) {
    Put(" ");
    Put(Name);
    Put("=\"");
    Put(XmlEscapeAttr(Value));
    Put("\"");
}

void TWriteXml::AddContent(std::string_view Value) { Put(Value); }

void TWriteXml::AddContentCRLF(std::string_view Value) {
    Put(Value);
    PutLineBreak();
}

void TWriteXml::AddComment(std::string_view Comment) {
    Put("<!--");
    Put(Comment);
    Put("-->\r\n");
}

void TWriteXml::AddLineBreak(std::int32_t Count) {
    for (std::int32_t i = 0; i < Count; ++i) PutLineBreak();
}

void TWriteXml::AddSpecialChar(char Ch) {
    switch (Ch) {
        case '"': Put("&quot;"); break;
        case '&': Put("&amp;"); break;
        case '\'': Put("&apos;"); break;
        case '<': Put("&lt;"); break;
        case '>': Put("&gt;"); break;
        default: break;
    }
}

void TWriteXml::BeginCDATA() { Put("<![CDATA["); }

void TWriteXml::EndCDATA() { Put("]]>\r\n"); }

void TWriteXml::AddElement(std::string_view Name, std::string_view Value, bool IsDeprecated) {
    Put("<");
    Put(Name);
    // The mark has no effect on XmlToArray and XmlToChordTable, which go by the element's name and
    // take a deprecated element like any other.
    if (IsDeprecated) Put(" tag=\"deprecated\"");
    Put(">");
    Put(XmlEscape(Value));
    AddCloseTag(Name);
}

void TWriteXml::AddAnsiString(std::string_view Name, std::string_view Value) { AddElement(Name, Value); }

void TWriteXml::AddInteger(std::string_view Name, std::int64_t Value) { AddElement(Name, IntText(Value)); }

void TWriteXml::AddDouble(std::string_view Name, double Value) {
    AddElement(Name, Format("%.8f", {Value}, kXmlPointSettings));
}

// Written as a number because XmlToChordTable reads "scanned" as an integer and refuses the table
// when it is not one.
void TWriteXml::AddBoolean(std::string_view Name, bool Value) { AddInteger(Name, Value ? 1 : 0); }

void TWriteXml::AddLine(std::string_view Name, const TLine& Value) {
    AddOpenTag(Name);
    Put(" <x1>" + IntText(Value.FX1) + "</x1> <y1>" + IntText(Value.FY1) + "</y1> <x2>" + IntText(Value.FX2) +
        "</x2> <y2>" + IntText(Value.FY2) + "</y2> ");
    AddCloseTag(Name);
}

void TWriteXml::AddRect(std::string_view Name, const TRect& Value, bool PlusOne) {
    // PlusOne set means that nothing is added here. Left 10 and Right 19 give an xsize of 10
    // without it and 9 with it. The subtraction is done in 64 bits, so extreme coordinates cannot
    // overflow.
    const std::int64_t extra = PlusOne ? 0 : 1;
    AddOpenTag(Name);
    Put(" <x>" + IntText(Value.Left) + "</x> <y>" + IntText(Value.Top) + "</y> <xsize>" +
        IntText(std::int64_t(Value.Right) - Value.Left + extra) + "</xsize> <ysize>" +
        IntText(std::int64_t(Value.Bottom) - Value.Top + extra) + "</ysize> ");
    AddCloseTag(Name);
}

void TWriteXml::AddPoint(std::string_view Name, TPoint Pt) {
    AddOpenTag(Name);
    Put(" <x>" + IntText(Pt.x) + "</x> <y>" + IntText(Pt.y) + "</y> ");
    AddCloseTag(Name);
}

void TWriteXml::AddCoordinate(std::string_view Name, std::int32_t x, std::int32_t y, std::int32_t z) {
    AddOpenTag(Name);
    Put(" <x>" + IntText(x) + "</x> <y>" + IntText(y) + "</y> <z>" + IntText(z) + "</z> ");
    AddCloseTag(Name);
}

void TWriteXml::AddGuid(std::string_view Name, const TGUID& GUID) { AddElement(Name, GUIDToString(GUID)); }

void TWriteXml::PutEncodedElement(std::string_view Name, const void* Buffer, std::int64_t nBytes,
                                  std::int32_t Scheme, bool WithCount) {
    // Tested before the start tag, so that an unknown scheme leaves no empty element behind.
    if (Scheme != XmlEncodingHex && Scheme != XmlEncodingBase64) return;
    BeginOpenTag(Name);
    // The count is in bytes, not entries: a table of 256 colours gets 768, which XmlToColorTable
    // divides by 3.
    if (WithCount) AddAttribute("count", IntText(nBytes));
    AddAttribute("encoding", TextEncodingName(Scheme));
    EndOpenTag(false);
    PutLineBreak();
    WriteEncodedData(Buffer, nBytes, Scheme);
    PutLineBreak();
    AddCloseTag(Name);
}

void TWriteXml::AddBinaryData(std::string_view Name, const void* Buffer, std::int64_t nBytes, std::int32_t Scheme) {
    PutEncodedElement(Name, Buffer, nBytes, Scheme, false);
}

void TWriteXml::AddBinaryCountData(std::string_view Name, const void* Buffer, std::int64_t nBytes,
                                   std::int32_t Scheme) {
    PutEncodedElement(Name, Buffer, nBytes, Scheme, true);
}

void TWriteXml::WriteEncodedData(const void* Buffer, std::int64_t nBytes, std::int32_t Scheme) {
    if (Scheme != XmlEncodingHex && Scheme != XmlEncodingBase64) return;
    // PutEncodedElement still writes its tags in this case, with nothing but two line breaks
    // between them.
    if (!Buffer || nBytes <= 0) return;
    const bool hex = Scheme == XmlEncodingHex;
    const std::int64_t perLine = hex ? kLineChars / 2 : kLineChars / 4 * 3;
    // 100 bytes in base64 make one full line of 60 bytes and a rest of 40; in hex they make two
    // full lines and a rest of 20.
    const std::int64_t full = nBytes / perLine;
    const std::int64_t rest = nBytes % perLine;
    const auto* p = static_cast<const std::uint8_t*>(Buffer);
    auto encode = [hex](const std::uint8_t* data, std::int64_t n, char* out) {
        return hex ? HexEncodeToBuffer(data, n, out) : Base64EncodeToBuffer(data, n, out);
    };
    for (std::int64_t i = 0; i < full; ++i, p += perLine) {
        char* out = Reserve(kLineChars + 2);
        if (i > 0) {
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
        } else {
            // Reserve counted 82 characters but this line fills only 80. Without giving two back,
            // two stale buffer bytes would follow the line.
            FLength -= 2;  // no line break before the first line
        }
        encode(p, perLine, out);
    }
    if (rest > 0) {
        // Base64 rounds up to whole groups: a rest of 40 bytes gives (40 + 2) / 3 * 4 = 56
        // characters, the last group padded. The line break comes first even when there was no
        // full line.
        const std::int64_t chars = hex ? 2 * rest : (rest + 2) / 3 * 4;
        char* out = Reserve(chars + 2);
        out[0] = '\r';
        out[1] = '\n';
        encode(p, rest, out + 2);
    }
}

void TWriteXml::AddGuidContent(const TGUID& GUID) { AddContent(GUIDToString(GUID)); }

void TWriteXml::BeginWrite() {
    AddDeclaration();
    AddContentCRLF("<!--Tanwick QXML format-->");
    BeginOpenTag(RootName);
    AddAttribute("xmlns", RootNamespace);
    EndOpenTag(false);
    AddLineBreak(1);
}

void TWriteXml::EndWrite() {
    AddCloseTag(RootName);
    Flush();
}

void TWriteXml::BeginImage() { PutStartLine("image"); }

void TWriteXml::EndImage() { AddCloseTag("image"); }

void TWriteXml::WriteArray(const TArray& Arr) {
    if (Arr.IsNull()) return;
    AddElement("datatype", DataTypeToStr(Arr.DataType()));
    // XmlToArray lets the last of "datatype" and "type" decide, so the older name must read back
    // as the same element type.
    AddElement("type", DataTypeToLegacyStr(Arr.DataType()), true);
    // Sizes of 1 can be left out because XmlToArray assumes 1 for a missing channels, zsize or
    // tsize.
    if (Arr.ChannelCount() > 1) AddInteger("channels", Arr.ChannelCount());
    AddInteger("xsize", Arr.XSize());
    AddInteger("ysize", Arr.YSize());
    if (Arr.ZSize() > 1) AddInteger("zsize", Arr.ZSize());
    if (Arr.TSize() > 1) AddInteger("tsize", Arr.TSize());
    AddBinaryData("data", Arr.Data(), Arr.DataSize(), FBinaryCode);
}

void TWriteXml::WriteColorTable(const TArray& Table) {
    if (Table.IsNull() || Table.DataType() != dtColor8) return;
    // the binary code is always 0 or 1 (the setting refuses others)
    AddBinaryCountData("colortable", Table.Data(), Table.DataSize(), FBinaryCode);
}

void TWriteXml::BeginChordTable() { PutStartLine("chordtable"); }

void TWriteXml::EndChordTable() { AddCloseTag("chordtable"); }

void TWriteXml::WriteChordTable(const TChordTable& Table) {
    if (Table.IsNull()) return;
    // The chords must come before "rledata": on reading, adopting a chord buffer discards run data
    // adopted earlier.
    PutStartLine("chords");
    WriteArray(Table.ChordArray());
    AddCloseTag("chords");
    AddPoint("offset", Table.Offset());
    AddPoint("originalsize", Table.OrigSize());
    AddBoolean("scanned", Table.Scanned());
    AddInteger("objects", Table.ObjectCount());
    AddInteger("npixels", Table.PixelCount());
    AddInteger("zsize", Table.ZSize());
    if (Table.TSize() > 1) AddInteger("tsize", Table.TSize());
    // The same value as "zsize" under its other name; XmlToChordTable accepts either.
    AddElement("nframes", IntText(Table.ZSize()), true);
    if (Table.HasRleData()) {
        PutStartLine("rledata");
        WriteArray(Table.RleArray());
        AddCloseTag("rledata");
    }
}

void TWriteXml::InsertXml(PXmlNode Node) {
    if (!Node) return;
    // The whole tree becomes one string before it is put. Its depth is not checked here; WriteAll
    // does that beforehand.
    Put(XmlWriteToString(Node, false));
}

TGlobalHandle ChordTableToGlobalXml(const TChordTable& Table) {
    if (Table.IsNull()) return nullptr;
    try {
        TGlobalStream stream;
        TWriteXml writer(&stream);
        writer.BeginWrite();
        writer.BeginChordTable();
        writer.WriteChordTable(Table);
        writer.EndChordTable();
        // Must come before TrimMemory, since up to 64 KiB of the document may still be in the
        // writer's buffer.
        writer.EndWrite();
        // exactly the document: a reader must find nothing after it
        stream.TrimMemory(0);
        return stream.ReleaseHandle();
    } catch (...) {
        // Nothing is thrown to the caller, who only has to test the handle for null.
        return nullptr;
    }
}

// ---- TWriteXmlImage ---------------------------------------------------------------

TWriteXmlImage::TWriteXmlImage(TStream* AStream)
    : TWriteImage(AStream), FGenericXml(std::make_unique<TWriteXml>(AStream)) {}

TWriteXmlImage::~TWriteXmlImage() = default;

void TWriteXmlImage::BeginWrite() {
    FGenericXml->BeginWrite();
    FGenericXml->BeginImage();
}

void TWriteXmlImage::WriteImage() { FGenericXml->WriteArray(FImage); }

void TWriteXmlImage::WritePalette() { FGenericXml->WriteColorTable(FPalette); }

void TWriteXmlImage::WriteXmlData() { FGenericXml->InsertXml(FXmlData); }

void TWriteXmlImage::WriteAll() {
    // the tree goes inside the root and the image element: it must still read back
    XmlCheckWritable(FXmlData, 2);
    BeginWrite();
    WriteImage();
    WritePalette();
    WriteXmlData();
    EndWrite();
}

void TWriteXmlImage::EndWrite() {
    FGenericXml->EndImage();
    FGenericXml->EndWrite();
}

// ---- TReadXmlImage ----------------------------------------------------------------

TReadXmlImage::TReadXmlImage(TStream* AStream) : TReadImage(AStream) {}

// The tree is freed while FParser and FCopy still exist, as its payloads point into the parsed
// text.
TReadXmlImage::~TReadXmlImage() { XmlFreeNode(FTree); }

const char* TReadXmlImage::GetMemory(std::int64_t& Length) {
    Length = Stream->Size();
    // The stream's own memory is used in place, so it must stay unchanged as long as FTree is in
    // use.
    if (auto* custom = dynamic_cast<TCustomStream*>(Stream); custom && custom->Memory())
        return static_cast<const char*>(custom->Memory());
    // a stream without memory of its own: its bytes, read once
    if (FCopy.empty() && Length > 0) {
        // Checked before the copy is allocated; a stream with its own memory needs no copy and
        // skips this limit.
        if (Length > GetMemoryLimit())
            XmlFilesFail(50, Format(LoadResString(SQxmlTooLarge), {Length, std::int64_t(GetMemoryLimit())}));
        FCopy.resize(static_cast<std::size_t>(Length));
        SetPosition(0);
        ReadFromStream(FCopy.data(), Length);
    }
    Length = static_cast<std::int64_t>(FCopy.size());
    return FCopy.data();
}

// What the file lacks, with the part of its text that was left out after a
// fault when there is one: the image may be in that part.
std::string TReadXmlImage::WithRest(std::string what) const {
    return FForeignNames.Rest.empty() ? what : what + "; " + FForeignNames.Rest;
}

void TReadXmlImage::Identify() {
    XmlFreeNode(FTree);
    // Cleared at once because GetMemory and the parse may throw, and the destructor frees whatever
    // FTree holds.
    FTree = nullptr;
    std::int64_t length = 0;
    const char* text = GetMemory(length);
    try {
        FParser = std::make_unique<TXmlParser>(text, static_cast<std::size_t>(length > 0 ? length : 0));
        FForeignNames = {};
        FTree = XmlParseDocument(*FParser, QxmlKeptContent, true, &FForeignNames);
    } catch (const EXmlError& e) {
        XmlFilesFailParse(e, length);
    }
    if (!FTree) XmlFilesFail(50, LoadResString(length > 0 ? SQxmlNoElement : SQxmlEmpty));
    if (!IsQxmlRoot(FTree)) XmlFilesFail(51, Format(LoadResString(SQxmlRootIs), {FTree->Name, std::string(TWriteXml::RootName)}));
    std::int32_t images = 0, spectra = 0;
    if (!CountQxmlItems(FTree, images, spectra))
        XmlFilesFail(52, WithRest(Format(LoadResString(SQxmlNoItem), {std::string(TWriteXml::RootName)})));
}

TFormatClass TReadXmlImage::FormatClass() const {
    // Without a tree both counts stay 0 and the result is fcAll.
    std::int32_t images = 0, spectra = 0;
    CountQxmlItems(FTree, images, spectra);
    if (images > 0) return fcImage;
    if (spectra > 0) return fcSpectrum;
    return fcAll;
}

void TReadXmlImage::ReadInfo() {
    TReadImage::ReadInfo();
    if (!FTree) Identify();
    PXmlNode item = FindQxmlItem(FTree);
    if (!item) XmlFilesFail(50, WithRest(Format(LoadResString(SQxmlNoItem), {std::string(TWriteXml::RootName)})));
    // Sizes only: the payload is not looked at, so ReadData can still fail with 53 after this has
    // succeeded. A "spectrum" item passes Identify but is refused here.
    if (!XmlToImage(item, FImage, FPalette, true)) XmlFilesFail(53, WithRest(LoadResString(SQxmlBadImage)));
}

void TReadXmlImage::Validate() {
    if (FImage.IsNull()) ReadInfo();
}

void TReadXmlImage::ReadData() {
    // Makes sure that the tree is parsed when nothing has been read yet.
    Validate();
    TReadImage::ReadInfo();  // pixels of an earlier read that were not taken
    PXmlNode item = FindQxmlItem(FTree);
    if (!item) XmlFilesFail(50, WithRest(Format(LoadResString(SQxmlNoItem), {std::string(TWriteXml::RootName)})));
    if (!XmlToImage(item, FImage, FPalette, false)) XmlFilesFail(53, WithRest(LoadResString(SQxmlBadImage)));
    if (FImage.IsColor()) FPalette.FreeAndNull();
    // A copy with its texts loaded, so the metadata no longer depends on FTree or the parsed text.
    FXmlData = CopyXmlSubtree(item, "database");
}
