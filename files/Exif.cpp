/*
 * Lists the marker segments of JPEG data, finds the Exif block among them and turns the tags of an
 * already parsed Exif directory into an XML element. ReadJpegSegments makes the list that
 * FindExifSegment searches for the TIFF header. BuildExifNode walks a tag list and hands each tag
 * to AddTag, which picks a text form by data type and, for untyped bytes, by tag number. Values
 * stored outside their directory entry come through TagBytes, which draws on one byte budget
 * shared by the whole directory. Faults in the data travel as exceptions and are caught in the
 * three public functions that read the stream, so a bad tag costs only itself.
 */
#include "files/Exif.h"

#include <cstring>

#include "core/AnsiStringUtils.h"
#include "core/TextEncoding.h"
#include "core/XmlUtils.h"
#include "files/FileSettings.h"
#include "platform/text/Ansi.h"
#include "platform/text/Format.h"

namespace {

struct TExifName {
    std::uint16_t Id;
    const char* Name;
};

// Searched from the front by ExifTagName, so the order is free. The names become XML element names
// and must stay valid as such: no blanks, no leading digit.
const TExifName ExifNames[] = {
    {33434, "ExposureTime"}, {33437, "FNumber"}, {34850, "ExposureProgram"}, {34852, "SpectralSensitivity"},
    {34855, "ISOSpeedRatings"}, {34856, "OECF"}, {36864, "ExifVersion"}, {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"}, {37121, "ComponentsConfig"}, {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"}, {37378, "ApertureValue"}, {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"}, {37381, "MaxApertureValue"}, {37382, "SubjectDistance"},
    {37383, "MeteringMode"}, {37384, "LightSource"}, {37385, "Flash"}, {37386, "FocalLength"},
    {37500, "MakerNote"}, {37510, "UserComment"}, {37520, "SubSecTime"}, {37521, "SubSecTimeOriginal"},
    {37522, "SubSecTimeDigitized"}, {40960, "FlashPixVersion"}, {40961, "ColorSpace"},
    {40962, "PixelXDimension"}, {40963, "PixelYDimension"}, {40965, "InteroperabilityIFD"},
    {41483, "FlashEnergy"}, {41486, "FocalPlaneXRes"}, {41487, "FocalPlaneYRes"}, {41488, "FocalPlaneResUnit"},
    {41492, "SubjectLocation"}, {41493, "ExposureIndex"}, {41495, "SensingMethod"}, {41728, "FileSource"},
    {41729, "SceneType"}, {41730, "CFAPattern"}, {41985, "CustomRendered"}, {41986, "ExposureMode"},
    {41987, "WhiteBalance"}, {41988, "DigitalZoomRatio"}, {41989, "FocalLengthIn35mm"},
    {41990, "SceneCaptureType"}, {41991, "GainControl"}, {41992, "Contrast"}, {41993, "Saturation"},
    {41994, "Sharpness"}, {41995, "DeviceSettingDescr"}, {41996, "SubjectDistRange"}, {42016, "UniqueImageId"},
    {42240, "Gamma"},
};

// Tags of type "undefined", whose bytes mean something different for each tag. AddTag decodes
// these and leaves other undefined tags out.
constexpr std::uint16_t tagExifVersion = 36864, tagFlashPixVersion = 40960, tagComponentsConfig = 37121,
                        tagUserComment = 37510, tagFileSource = 41728, tagMakerNote = 37500;

// JPEG markers and lengths are big-endian whatever byte order the Exif block inside uses, so this
// serves the segment list and not the tags.
std::uint16_t BigEndian16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// The count bytes of a tag: from the entry when inline, else at Start + offset.
// Raises (EReadError) when they lie outside the stream or the directory has
// read its share of the stream (tags may all point at the same large block).
std::string TagBytes(const TTiffTag& t, TStream& s, std::int64_t Start, bool Big, std::int64_t& budget) {
    const std::int64_t size = t.GetDataSize();
    // An inline value costs no budget, since nothing is read from the stream.
    if (!t.IsOffset(Big)) return std::string(reinterpret_cast<const char*>(t.Bytes()), std::size_t(size));
    const std::int64_t at = Start + static_cast<std::int64_t>(static_cast<std::uint64_t>(t.FValueOfs) & 0x7FFFFFFFFFFFFFFFull);
    // The start is tested before the subtraction, which therefore cannot go negative. With a
    // stream of 1000 bytes, a value of 20 bytes at 990 is refused because only 10 remain. The
    // tests come before the string is allocated, so a damaged count cannot ask for huge memory.
    if (size == INT64_MAX || at > s.Size() || size > s.Size() - at || size > budget) throw EReadError();
    budget -= size;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    s.SetPosition(at);
    s.ReadBuffer(bytes.data(), size);
    return bytes;
}

// "0230" -> "2.30": d1 "." d2 d3, with d0 in front unless it is the digit 0.
std::string VersionText(const std::uint8_t* d) {
    // Reads exactly four characters with no terminator, so the caller must make sure that the tag
    // holds four. "1234" would give "12.34".
    std::string text;
    if (d[0] != '0') text += char(d[0]);
    text += char(d[1]);
    text += '.';
    text += char(d[2]);
    text += char(d[3]);
    return text;
}

// Adds the child for one tag; raises when its values cannot be read.
void AddTag(PXmlNode exif, const TTiffTag& t, TStream& s, std::int64_t Start, bool motorola, bool Big,
            std::int64_t& budget) {
    const std::string name = ExifTagName(t.FTagId);
    // When this is false the entry's field holds an offset, not the value. Cases that read the
    // field directly must test it first.
    const bool inlineValue = !t.IsOffset(Big);
    const std::uint8_t* field = t.Bytes();
    switch (t.FDataType) {
        case ttByte:
        case ttShort:
        case ttLong:
        case ttSByte:
        case ttSShort:
        case ttSLong: {
            // Integer lists too long for the entry are left out; only values stored in the entry
            // itself are shown.
            if (!inlineValue) return;
            std::int64_t value = 0;
            // Two shorts share the entry and are kept as a pair, such as "2,3". Any other inline
            // list is reduced to a single value below.
            if (t.FDataType == ttShort && t.FCount == 2) {
                XmlAddNode(exif, name, Format("%d,%d", {std::int32_t(t.GetLow()), std::int32_t(t.GetHigh())}));
                return;
            }
            // The signed types need the cast at their own width before widening: the byte 0xFE is
            // 254 as ttByte but -2 as ttSByte.
            switch (t.FDataType) {
                case ttByte: value = field[0]; break;
                case ttShort: value = t.GetLow(); break;
                case ttLong: value = t.GetLow32(); break;
                case ttSByte: value = static_cast<std::int8_t>(field[0]); break;
                case ttSShort: value = static_cast<std::int16_t>(t.GetLow()); break;
                default: value = static_cast<std::int32_t>(t.GetLow32()); break;
            }
            XmlAddNode(exif, name, std::to_string(value));
            return;
        }
        case ttAscii: {
            std::string text;
            // A count of 0 must not reach the resize below, where count - 1 would become an
            // enormous length.
            if (t.FCount > 0) {
                text = TagBytes(t, s, Start, Big, budget);
                // The count includes the terminating zero, which is dropped first; an earlier zero
                // then ends the text. Five bytes "ab", 0, "c", 0 become four and then "ab".
                text.resize(std::size_t(t.FCount - 1));
                const std::size_t zero = text.find('\0');
                if (zero != std::string::npos) text.resize(zero);
            }
            // The child is added only after the bytes were read, so a failed read leaves no empty
            // element behind.
            XmlSetText(XmlAddNode(exif, name), TiffTextToUtf8(text));
            return;
        }
        case ttRational:
        case ttSRational: {
            // Lists of rationals are left out. A count of 0 passes and is treated as one value.
            if (t.FCount > 1) return;
            std::uint32_t pair[2];
            if (Big) {
                // a rational fits the entry of a BigTIFF directory (already in machine order)
                std::memcpy(pair, field, 8);
            } else {
                // The copy's count of 1 makes TagBytes fetch one whole rational of 8 bytes, which
                // the memcpy below relies on even when the stored count is 0.
                TTiffTag one = t;
                one.FCount = 1;
                const std::string bytes = TagBytes(one, s, Start, false, budget);
                std::memcpy(pair, bytes.data(), 8);
                // These bytes come straight from the stream in file order, unlike the entry's own
                // field, so a big-endian block needs both halves swapped.
                if (motorola) {
                    pair[0] = __builtin_bswap32(pair[0]);
                    pair[1] = __builtin_bswap32(pair[1]);
                }
            }
            const bool isSigned = t.FDataType == ttSRational;
            const double num = isSigned ? double(std::int32_t(pair[0])) : double(pair[0]);
            const double den = isSigned ? double(std::int32_t(pair[1])) : double(pair[1]);
            PXmlNode node = XmlAddNode(exif, name);
            // A zero denominator is never divided by: the fraction then keeps its two parts as
            // children, as it does when resolving is off. 1/125 gives either 0.008 or num 1 and
            // den 125.
            if (ExifResolveRatios() && pair[1] != 0) {
                XmlSetFloat(node, num / den);
            } else {
                XmlAddNode(node, "num", isSigned ? std::to_string(std::int32_t(pair[0])) : std::to_string(pair[0]));
                XmlAddNode(node, "den", isSigned ? std::to_string(std::int32_t(pair[1])) : std::to_string(pair[1]));
            }
            return;
        }
        case ttFloat: {
            if (!inlineValue) return;
            float f;
            std::memcpy(&f, field, 4);
            XmlSetFloat(XmlAddNode(exif, name), f);
            return;
        }
        case ttUndefined:
            switch (t.FTagId) {
                case tagExifVersion:
                case tagFlashPixVersion:
                    // A count of at least 4 ensures that all four characters belong to the value
                    // and are not padding of the entry.
                    if (inlineValue && t.FCount >= 4) XmlAddNode(exif, name, VersionText(field));
                    return;
                case tagComponentsConfig:
                    // The four component codes are joined without separators: 1, 2, 3, 0 gives
                    // "1230".
                    if (inlineValue && t.FCount >= 4)
                        XmlAddNode(exif, name,
                                   Format("%d%d%d%d", {std::int32_t(field[0]), std::int32_t(field[1]),
                                                       std::int32_t(field[2]), std::int32_t(field[3])}));
                    return;
                case tagFileSource:
                    if (inlineValue && t.FCount >= 1) XmlAddNode(exif, name, std::to_string(field[0]));
                    return;
                case tagUserComment: {
                    const std::string bytes = TagBytes(t, s, Start, Big, budget);
                    std::string text;
                    // The text follows an 8-byte character code. Only "ASCII" is decoded; with
                    // another code, or fewer than 8 bytes, the element is still added but stays
                    // empty.
                    if (bytes.size() >= 8 && bytes.compare(0, 5, "ASCII") == 0) {
                        text = bytes.substr(8);
                        const std::size_t zero = text.find('\0');
                        if (zero != std::string::npos) text.resize(zero);
                        text = AnsiTrimEx(text);
                    }
                    // judged by itself: UTF-8 as it is, other 8-bit text as ANSI
                    XmlSetText(XmlAddNode(exif, name), TiffTextToUtf8(text));
                    return;
                }
                case tagMakerNote: {
                    // Asked before reading, so that a skipped maker note, often the largest tag,
                    // uses none of the budget.
                    if (!ExifReadMakerNote()) return;
                    const std::string bytes = TagBytes(t, s, Start, Big, budget);
                    PXmlNode node = XmlAddNode(exif, name, Base64EncodeToText(bytes.data(), std::int64_t(bytes.size())));
                    XmlAddAttr(node, "encoding", "base64");
                    // The number of raw bytes, not the length of the base64 text.
                    XmlAddAttr(node, "count", Format("%d", {std::int64_t(bytes.size())}));
                    return;
                }
                default: return;
            }
        default: return;
    }
}

}  // namespace

std::string ExifTagName(std::uint16_t Id) {
    for (const TExifName& n : ExifNames)
        if (n.Id == Id) return n.Name;
    // The underscore keeps the name valid in XML, where an element name may not begin with a
    // digit: tag 0x1234 gives "_1234".
    return Format("_%.4x", {std::int32_t(Id)});
}

void ReadJpegSegments(TJpegSegmentList& List, TStream& Stream, std::int64_t Start) {
    // Cleared before the first read, so a failure never leaves entries of an earlier call. Entries
    // found before a failure are kept.
    List.clear();
    try {
        const std::int64_t size = Stream.Size();
        Stream.SetPosition(Start);
        std::uint8_t b[4];
        Stream.ReadBuffer(b, 2);
        if (BigEndian16(b) != 0xFFD8) return;
        List.push_back({0, {0xFFD8, 0}});
        std::int64_t pos = Start + 2;
        while (pos < size) {
            Stream.SetPosition(pos);
            Stream.ReadBuffer(b, 1);
            if (b[0] != 0xFF) return;  // not a marker: the list ends here
            // fill bytes before a marker
            std::uint8_t marker = 0xFF;
            // Starts at 0xFF so that at least one byte is read. For FF FF E1 at 20 to 22, pos ends
            // on 22, the marker byte, and the segment is taken to start at 21.
            while (marker == 0xFF) {
                Stream.ReadBuffer(&marker, 1);
                ++pos;
            }
            const std::int64_t at = pos - 1;  // the 0xFF just before the marker byte
            const std::uint16_t code = std::uint16_t(0xFF00 | marker);
            // TEM, the restart markers and a repeated start of image stand alone; reading a length
            // after them would take the next marker's bytes for it.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                // a marker without length
                List.push_back({std::int32_t(at - Start), {code, 0}});
                pos = at + 2;
                continue;
            }
            if (marker == 0xD9) return;  // end of image before any scan
            Stream.ReadBuffer(b, 2);
            const std::uint16_t length = BigEndian16(b);
            List.push_back({std::int32_t(at - Start), {code, length}});
            // The length counts its own two bytes but not the marker's two: a segment at 20 with
            // length 16 is followed by the next at 38. Even a length of 0 moves pos forward, so
            // the loop ends on damaged data.
            pos = at + 2 + length;
            // Compressed data follows the scan header and has no segment lengths to step by, so
            // the walk stops here. The closing entry, with the pseudo marker 1, tells where that
            // data begins.
            if (code == 0xFFDA) {
                List.push_back({std::int32_t(pos - Start), {1, 0}});
                return;
            }
        }
    } catch (const Exception&) {
        // a read beyond the data ends the list
    }
}

std::int64_t FindExifSegment(TStream& Stream, const TJpegSegmentList& List) {
    try {
        for (const TJpegSegmentEntry& e : List) {
            // APP1 also carries other metadata such as XMP, so the marker alone does not settle it
            // and the signature is compared below.
            if (e.Header.Marker != 0xFFE1) continue;
            std::uint8_t b[10];
            Stream.SetPosition(e.Offset);
            Stream.ReadBuffer(b, 10);
            // Marker (2), length (2) and "Exif" with two zeros (6) make the 10 bytes before the
            // TIFF header; the second zero is not checked. A hit is therefore at least 10, which
            // leaves 0 free to mean none.
            if (std::memcmp(b + 4, "Exif\0", 5) == 0) return std::int64_t(e.Offset) + 10;
        }
    } catch (const Exception&) {
    }
    return 0;
}

PXmlNode BuildExifNode(const TTagList& Tags, TStream& Stream, std::int64_t Start, std::uint16_t ByteOrder, bool Big) {
    if (Tags.Count() == 0) return nullptr;
    // TagBytes moves the stream, so the caller's position is kept here and put back after the
    // loop.
    const std::int64_t position = Stream.Position();
    PXmlNode exif = XmlNewNode("exif");
    // Four times the stream plus 1 MiB for all tags together. With a stream of 1,000,000 bytes
    // that is 5,048,576, so of many tags pointing at one block of 1,000,000 bytes five are read
    // and the rest left out.
    std::int64_t budget = SatMul(Stream.Size(), 4) + (1 << 20);
    for (const TTiffTag& t : Tags) {
        // Caught for each tag, so the tags after a faulty one are still handled. If none can be
        // shown, the result is an element without children, not null.
        try {
            AddTag(exif, t, Stream, Start, ByteOrder == TiffMotorola, Big, budget);
        } catch (const Exception&) {
            // a faulty tag is left out
        }
    }
    Stream.SetPosition(position);
    return exif;
}
