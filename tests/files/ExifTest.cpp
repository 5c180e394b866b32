/*
 * Checks how Exif data is found in JPEG segments and turned into XML elements. TExifBlock gathers
 * tags and their out-of-line values in memory, and its Xml method runs BuildExifNode over them, so
 * most tests compare plain text. Two further tests build a small TIFF file and a JPEG block byte
 * by byte and go through TReadTiff. Some tests change the global Exif and TIFF settings and must
 * put them back, because later tests rely on the defaults.
 */
#include "files/Exif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Streams.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "files/FileSettings.h"
#include "files/TiffFiles.h"
#include "support/BytesStream.h"
#include "support/StoredTextGenerator.h"

namespace {

// Each int is cut to its low byte, which lets callers mix characters and numbers in one list.
void Append(std::vector<std::uint8_t>& b, std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(std::uint8_t(v));
}
void Append(std::vector<std::uint8_t>& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

TEST(Exif, SegmentScanFindsTheExifBlock) {
    std::vector<std::uint8_t> jpeg;
    Append(jpeg, {0xFF, 0xD8});
    // The length 8 counts its own two bytes and the six of the Exif mark, so the TIFF header
    // begins at 2 + 2 + 2 + 6 = 12.
    Append(jpeg, {0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0});
    Append(jpeg, {'I', 'I', 42, 0});
    TBytesStream s(jpeg);
    TJpegSegmentList list;
    ReadJpegSegments(list, s, 0);
    EXPECT_EQ(FindExifSegment(s, list), 12);

    // XMP first, fill bytes and markers without length on the way, then Exif
    std::vector<std::uint8_t> b;
    Append(b, {0xFF, 0xD8});
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    // The length covers its own 2 bytes, the text and the closing zero, hence size + 3. The sum
    // has to stay below 256, as the high byte is fixed at 0.
    Append(b, {0xFF, 0xE1, 0, int(xmp.size() + 3)});
    Append(b, xmp);
    Append(b, {0});
    Append(b, {0xFF, 0xFF, 0xFF});  // fill bytes
    Append(b, {0xFF, 0xD0});        // a marker without length
    // Taken after the fill bytes and the bare marker, so it is the offset of the Exif segment's
    // own 0xFF.
    const std::size_t exifAt = b.size();
    Append(b, {0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0});
    Append(b, {0xFF, 0xDA, 0, 4, 1, 2});
    Append(b, {0x55, 0x66});
    TBytesStream s2(b);
    // The same list is used again and must hold only the segments of the new stream.
    ReadJpegSegments(list, s2, 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].Header.Marker, 0xFFD8);
    EXPECT_EQ(list[1].Header.Marker, 0xFFE1);
    EXPECT_EQ(list[2].Header.Marker, 0xFFD0);
    EXPECT_EQ(list[3].Offset, std::int32_t(exifAt));
    EXPECT_EQ(list[4].Header.Marker, 0xFFDA);
    // The bytes after the scan header get an entry of their own with marker 1, placed at the first
    // of them.
    EXPECT_EQ(list[5].Header.Marker, 1);
    EXPECT_EQ(list[5].Offset, std::int32_t(b.size() - 2));
    // Ten bytes further on: 2 for the marker, 2 for the length and 6 for the Exif mark.
    EXPECT_EQ(FindExifSegment(s2, list), std::int64_t(exifAt + 10));

    // no start of image, or cut short: nothing, and no error
    TBytesStream none(std::vector<std::uint8_t>{0x00, 0xD8, 0xFF});
    ReadJpegSegments(list, none, 0);
    EXPECT_TRUE(list.empty());
    // 0 means that no block was found; a real block can't start there, as the start-of-image
    // marker comes first.
    EXPECT_EQ(FindExifSegment(none, list), 0);
    // Only one of the two length bytes is present, so the second segment is dropped and the start
    // marker alone remains.
    TBytesStream cut(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0});
    ReadJpegSegments(list, cut, 0);
    EXPECT_EQ(list.size(), 1u);
}

// Tags of an Exif directory over a stream holding their out-of-line values.
struct TExifBlock {
    std::vector<std::uint8_t> Data = std::vector<std::uint8_t>(8, 0);  // a header's room
    TTagList Tags;
    bool Motorola = false;

    // Returns the offset at which the bytes were stored. It is at least 8 because of the room kept
    // for a header, so no stored value gets offset 0.
    std::int64_t Put(const std::vector<std::uint8_t>& bytes) {
        const std::int64_t at = std::int64_t(Data.size());
        Data.insert(Data.end(), bytes.begin(), bytes.end());
        return at;
    }
    // The byte order is applied here, at the call, so Motorola must be set before the first
    // Rational. Negative numerators are passed as their unsigned 32-bit pattern.
    std::int64_t Rational(std::uint32_t num, std::uint32_t den) {
        std::vector<std::uint8_t> b(8);
        for (int i = 0; i < 4; ++i) {
            const int s = Motorola ? 24 - 8 * i : 8 * i;
            b[std::size_t(i)] = std::uint8_t(num >> s);
            b[std::size_t(4 + i)] = std::uint8_t(den >> s);
        }
        return Put(b);
    }
    void Add(std::uint16_t id, std::uint16_t type, std::int64_t count, std::int64_t value) {
        Tags.AddTag(TTiffTag::Create(id, type, count, value));
    }
    void AddBytes(std::uint16_t id, std::uint16_t type, const std::string& bytes) {
        TTiffTag t = TTiffTag::Create(id, type, std::int64_t(bytes.size()), 0);
        // Up to 4 bytes fit into the tag itself, as in a classic TIFF entry; longer values go to
        // Data and the tag holds their offset.
        if (bytes.size() <= 4)
            std::memcpy(t.Bytes(), bytes.data(), bytes.size());
        else
            t.FValueOfs = Put(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        Tags.AddTag(t);
    }
    // Every call builds a new stream and tree from the current tags, so a test may change settings
    // and call it again. The start is 0, which makes the offsets from Put count from the front of
    // Data. The tree is freed here once its text has been taken.
    std::string Xml(bool big = false) {
        TBytesStream s(Data);
        PXmlNode exif = BuildExifNode(Tags, s, 0, Motorola ? TiffMotorola : TiffIntel, big);
        std::string text = XmlWriteToString(exif, false);
        XmlFreeNode(exif);
        return text;
    }
};

std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">\r\n";
}

TEST(Exif, TagsBecomeNamedElements) {
    TExifBlock b;
    b.Add(33434, ttRational, 1, b.Rational(1, 125));       // ExposureTime
    // The unsigned -1 is read as signed because of the tag's type, giving -1/3 with 15 digits.
    b.Add(37380, ttSRational, 1, b.Rational(std::uint32_t(-1), 3));  // ExposureBiasValue
    b.Add(33437, ttRational, 1, b.Rational(28, 0));       // FNumber: no denominator
    b.AddBytes(36864, ttUndefined, "0230");               // ExifVersion
    b.AddBytes(40960, ttUndefined, "0100");               // FlashPixVersion
    // The explicit length keeps the zero byte, which a plain literal would lose. Each byte becomes
    // one digit: "1230".
    b.AddBytes(37121, ttUndefined, std::string("\1\2\3\0", 4));
    TTiffTag pair = TTiffTag::Create(41492, ttShort, 2, 1024);  // SubjectLocation
    // Two 16-bit values share the tag's value field: 1024 set by Create and 768 in the high half,
    // printed as "1024,768".
    pair.SetHigh(768);
    b.Tags.AddTag(pair);
    b.Add(34850, ttSShort, 1, 0xFFFE);                    // ExposureProgram as SSHORT -2
    b.Add(34855, ttSLong, 1, 0xFFFFFFFB);                 // ISOSpeedRatings as SLONG -5
    b.Add(0xA431, ttLong, 1, 77);                         // an unknown tag
    b.AddBytes(36867, ttAscii, std::string("2024:01:02 03:04:05\0", 20));
    // The first 8 bytes name the character code and are dropped. The blanks and zeros around the
    // remaining text are trimmed, and the ampersand is escaped on writing.
    b.AddBytes(37510, ttUndefined, std::string("ASCII\0\0\0 Hello & goodbye \0\0\0", 28));
    // Missing from the expected text, since maker notes are left out unless the setting asks for
    // them.
    b.AddBytes(37500, ttUndefined, "MAKERNOTE!");
    b.AddBytes(41728, ttUndefined, std::string("\3", 1));
    float f = 2.5f;
    TTiffTag fl = TTiffTag::Create(42240, ttFloat, 1, 0);
    std::memcpy(fl.Bytes(), &f, 4);
    b.Tags.AddTag(fl);
    b.Add(41486, ttDouble, 1, 0);                         // DOUBLE: left out
    b.Add(33434 + 1, ttRational, 2, 0);                   // two rationals: left out

    const std::string resolved = b.Xml();
    // The elements follow ascending tag numbers, not the order of the Add calls: _A431 is 42033
    // and so stands between FileSource (41728) and Gamma (42240).
    EXPECT_EQ(resolved, "<exif>\r\n" + Element("ExposureTime", "0.008") + "<FNumber>\r\n<num>28</num>\r\n<den>0</den>\r\n</FNumber>\r\n" + Element("ExposureProgram", "-2") + Element("ISOSpeedRatings", "-5") +
                            Element("ExifVersion", "2.30") + Element("DateTimeOriginal", "2024:01:02 03:04:05") +
                            Element("ComponentsConfig", "1230") + Element("ExposureBiasValue", "-0.333333333333333") +
                            Element("UserComment", "Hello &amp; goodbye") + Element("FlashPixVersion", "1.00") +
                            Element("SubjectLocation", "1024,768") + Element("FileSource", "3") +
                            Element("_A431", "77") + Element("Gamma", "2.5") + "</exif>\r\n")
        << resolved;
}

TEST(Exif, GeneratedTextsOfAnyBytesAreEachJudgedByThemselves) {
    for (std::uint32_t seed : StoredText::Seeds()) {
        StoredText::TGenerator g(seed);
        for (int round = 0; round < 40; ++round) {
            // letters at both ends: the comment is trimmed of blanks and control bytes there
            const std::string text = "a" + g.Text(24, StoredText::Without(StoredText::AllBytes(), std::string_view("\0", 1))) + "z";
            // Valid UTF-8 beyond ASCII. It must come back unchanged in every round, whatever bytes
            // the two neighbouring texts hold.
            const std::string other = "cr\xC3\xA8me \xC2\xB5m";
            TExifBlock b;
            b.AddBytes(36867, ttAscii, text + std::string(1, '\0'));                       // DateTimeOriginal
            b.AddBytes(37510, ttUndefined, std::string("ASCII\0\0\0", 8) + text);           // UserComment
            b.AddBytes(42016, ttAscii, other + std::string(1, '\0'));                      // ImageUniqueID
            const std::string xml = b.Xml();
            TXmlParser parser(xml.data(), xml.size());
            TXmlForeignNames changed;
            // The deleter frees the tree even when the assertion below leaves the test early.
            std::unique_ptr<TXmlNode, void (*)(PXmlNode)> exif(XmlParseDocument(parser, 0, true, &changed), XmlFreeNode);
            ASSERT_NE(exif, nullptr) << xml;
            EXPECT_TRUE(changed.Empty()) << xml;  // what the reader built is XML throughout
            for (const char* name : {"DateTimeOriginal", "UserComment"}) {
                const std::string read = XmlGetText(XmlFindNode(exif.get(), name));
                // Text that XML can hold must survive exactly. For other bytes the test doesn't
                // fix the replacement, only that the result is valid XML text.
                if (StoredText::IsXmlText(text)) {
                    EXPECT_EQ(read, text) << "seed " << seed << " " << name;
                } else {
                    EXPECT_TRUE(StoredText::IsXmlText(read)) << name << ": " << read;
                }
            }
            EXPECT_EQ(XmlGetText(XmlFindNode(exif.get(), "UniqueImageId")), other);
        }
    }
}

TEST(Exif, RationalsUnresolvedMakerNoteAndFaultyTags) {
    TExifBlock b;
    b.Add(33434, ttRational, 1, b.Rational(1, 125));
    b.Add(33437, ttRational, 1, b.Rational(5, 0));
    b.AddBytes(37500, ttUndefined, "MAKERNOTE!");
    // The comment declares a character code other than ASCII; the element is still made, but it is
    // empty.
    b.AddBytes(37510, ttUndefined, std::string("UNICODE\0H\0i\0", 12));
    b.Add(36868, ttAscii, 5000, 1000000);  // its text lies outside the data: left out
    b.Add(37520, ttAscii, 0, 0);           // an empty text
    // These settings are global. They are put back right after the text is built, before anything
    // is checked.
    SetExifResolveRatios(false);
    SetExifReadMakerNote(true);
    const std::string xml = b.Xml();
    SetExifResolveRatios(true);
    SetExifReadMakerNote(false);
    EXPECT_NE(xml.find("<ExposureTime>\r\n<num>1</num>\r\n<den>125</den>\r\n</ExposureTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<FNumber>\r\n<num>5</num>\r\n<den>0</den>\r\n</FNumber>"), std::string::npos) << xml;
    // Ten bytes make 16 base64 characters; the last group holds a single byte, hence the two
    // equals signs. The count attribute gives the raw size.
    EXPECT_NE(xml.find("<MakerNote encoding=\"base64\" count=\"10\">TUFLRVJOT1RFIQ==</MakerNote>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<UserComment></UserComment>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("DateTimeDigitized"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<SubSecTime></SubSecTime>"), std::string::npos) << xml;
    // The same tags are built a second time, now with the settings restored.
    EXPECT_EQ(b.Xml().find("MakerNote"), std::string::npos);  // off by default

    // "MM" blocks: rationals swapped; BigTIFF directories hold them in the entry
    TExifBlock mm;
    // Set before Rational is called, as that call already writes the bytes in the chosen order.
    mm.Motorola = true;
    mm.Add(33434, ttRational, 1, mm.Rational(1, 250));
    EXPECT_NE(mm.Xml().find("<ExposureTime>0.004</ExposureTime>"), std::string::npos);
    TExifBlock big;
    // A BigTIFF entry has 8 bytes for its value, enough for a whole rational: numerator 1 in the
    // low half and denominator 50 in the high half give 0.02. Nothing is read from the stream's
    // data for it.
    TTiffTag inlined = TTiffTag::Create(33434, ttRational, 1, 0);
    inlined.SetLow32(1);
    inlined.SetHigh32(50);
    big.Tags.AddTag(inlined);
    EXPECT_NE(big.Xml(true).find("<ExposureTime>0.02</ExposureTime>"), std::string::npos) << big.Xml(true);

    TTagList empty;
    TBytesStream s(std::vector<std::uint8_t>{});
    // Without tags there is no node at all, not an empty element.
    EXPECT_EQ(BuildExifNode(empty, s, 0, TiffIntel, false), nullptr);
    EXPECT_EQ(ExifTagName(42016), "UniqueImageId");
    // An unknown tag is named by an underscore and its number in four hex digits.
    EXPECT_EQ(ExifTagName(1), "_0001");
}

TEST(Exif, TheTiffReaderMakesTheExifElement) {
    // a little classic file: IFD 0 with an 8-bit 1 × 1 image, Make and ExifIfd; the Exif IFD after it
    std::vector<std::uint8_t> f;
    auto u16 = [&](int v) { Append(f, {v & 0xFF, v >> 8}); };
    auto u32 = [&](std::uint32_t v) { Append(f, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
    // Writes one 12-byte classic directory entry; the offsets below are computed from that size.
    auto entry = [&](int id, int type, std::uint32_t count, std::uint32_t value) {
        u16(id);
        u16(type);
        u32(count);
        u32(value);
    };
    Append(f, {'I', 'I', 42, 0});
    u32(8);
    // Has to equal the number of entries written below, as both the directory's count and exifAt
    // depend on it.
    const int tags = 9;
    u16(tags);
    entry(256, ttLong, 1, 1);
    entry(257, ttLong, 1, 1);
    entry(258, ttShort, 1, 8);
    entry(259, ttShort, 1, 1);
    entry(262, ttShort, 1, 1);
    // Four bytes fit into the entry: little-endian order stores X, Y, Z and a closing zero.
    entry(271, ttAscii, 4, 'X' | 'Y' << 8 | 'Z' << 16);
    entry(273, ttLong, 1, 7);  // the pixel is the header's 8th byte, 0
    entry(279, ttLong, 1, 1);
    // Header 8, count 2, nine entries of 12 and the 4-byte link to the next directory put the Exif
    // directory at 122.
    const std::uint32_t exifAt = 8 + 2 + 12 * tags + 4;
    entry(34665, ttLong, 1, exifAt);
    u32(0);
    u16(2);
    // The rational follows the Exif directory: 122 + 2 + 24 + 4 = 152, where 1 and 60 are written
    // last.
    entry(33434, ttRational, 1, exifAt + 2 + 24 + 4);
    entry(36864, ttUndefined, 4, '0' | '2' << 8 | '2' << 16 | '1' << 24);
    u32(0);
    u32(1);
    u32(60);
    TBytesStream s(f);
    TReadTiff reader(&s);
    reader.ReadData();
    PXmlNode tree = reader.XmlData();
    // Make appears twice: in the tiff element and, copied from the main directory, at the end of
    // the exif element.
    EXPECT_EQ(XmlWriteToString(tree, false),
              "<database>\r\n<tiff>\r\n<Make>XYZ</Make>\r\n</tiff>\r\n<exif>\r\n"
              "<ExposureTime>0.0166666666666667</ExposureTime>\r\n<ExifVersion>2.21</ExifVersion>\r\n"
              "<Make>XYZ</Make>\r\n</exif>\r\n</database>\r\n");
    XmlFreeNode(tree);

    // With both settings off the reader builds no tree at all, so there is nothing to free. Both
    // are switched on again for the tests that follow.
    SetExifReadData(false);
    SetTiffMetaData(false);
    TReadTiff plain(&s);
    plain.ReadData();
    EXPECT_EQ(plain.XmlData(), nullptr);
    SetExifReadData(true);
    SetTiffMetaData(true);
}

TEST(Exif, ARelaxedTiffReaderOverTheBlockOfAJpegFile) {
    // what the JPEG reader does: a TIFF reader started at the block's header,
    // relaxed (no pixels, no strips), then the Exif directory of its first one
    std::vector<std::uint8_t> f;
    Append(f, {0xFF, 0xD8, 0xFF, 0xE1, 0, 60, 'E', 'x', 'i', 'f', 0, 0});
    // 12: the start marker, the segment's marker and length, and the Exif mark. The offsets inside
    // the block count from here, not from the start of the file.
    const std::size_t start = f.size();
    Append(f, {'M', 'M', 0, 42, 0, 0, 0, 8});
    // IFD 0: Make "AB" and the Exif pointer; the Exif IFD: ExposureTime
    Append(f, {0, 2});
    Append(f, {0x01, 0x0F, 0, 2, 0, 0, 0, 3, 'A', 'B', 0, 0});
    // 0x8769 is 34665, the Exif pointer. Its value 38 is header 8 + count 2 + two entries of 12 +
    // link 4.
    Append(f, {0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 38});
    Append(f, {0, 0, 0, 0});
    Append(f, {0, 1});
    // 0x829A is 33434, ExposureTime. Its value lies at 38 + 2 + 12 + 4 = 56 in the block, which is
    // byte 68 of the file.
    Append(f, {0x82, 0x9A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 56});
    Append(f, {0, 0, 0, 0});
    Append(f, {0, 0, 0, 1, 0, 0, 0, 4});
    Append(f, {0xFF, 0xD9});
    TBytesStream s(f);
    TJpegSegmentList list;
    ReadJpegSegments(list, s, 0);
    ASSERT_EQ(FindExifSegment(s, list), std::int64_t(start));

    TReadTiff reader(&s);
    // The start must be known before Identify, which would otherwise find the JPEG marker where it
    // looks for a TIFF header.
    reader.SetStart(std::int64_t(start));
    reader.SetRelaxed(true);
    reader.Identify();
    reader.ReadInfo();
    const TTiffTag* pointer = reader.Tags().GetTag(34665);
    ASSERT_NE(pointer, nullptr);
    // Makes the Exif directory the current one, so the Tags call below yields its tags. The
    // pointer tag comes from the first directory and isn't used after this.
    ASSERT_TRUE(reader.SelectSpecialIfd(pointer->GetValue()));
    // The builder fetches out-of-line values from the stream itself, so it needs the reader's
    // start, byte order and entry form.
    PXmlNode exif = BuildExifNode(reader.Tags(), s, reader.Start(), reader.ByteOrder(), reader.IsBig());
    // Adds Make from the first directory, although the Exif directory is the one selected now.
    reader.CopyMetaData(exif);
    EXPECT_EQ(XmlWriteToString(exif, false),
              "<exif>\r\n<ExposureTime>0.25</ExposureTime>\r\n<Make>AB</Make>\r\n</exif>\r\n");
    XmlFreeNode(exif);
}

}  // namespace
