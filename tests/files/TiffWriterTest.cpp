/*
 * Checks TWriteTiff by writing small images into memory and reading the TIFF bytes back with a
 * minimal parser. Ramp makes the pixels, Write runs a whole save, and TWritten finds IFDs, entries
 * and values by offset, so the expected numbers are exact file positions. The last test saves real
 * files through SaveTiff and has the libtiff and ImageMagick tools read them, with SaveReference
 * supplying plain images to compare against. The BigTIFF threshold and the metadata switch outlive
 * a writer, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/TiffFiles.h"
#include "support/ExternalTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// Holds one finished file and reads it as little-endian TIFF, in the classic or the BigTIFF layout
// depending on Version, which has to be set from the writer because nothing here reads it from the
// header.
struct TWritten {
    std::vector<std::uint8_t> Bytes;
    std::uint16_t Version = 0;

    // The low byte comes first, so bytes 34 12 give 0x1234. Bytes.at throws for an offset outside
    // the file, so a wrong offset, or the -1 of a missing tag, fails the test instead of reading
    // stray memory.
    std::uint16_t U16(std::int64_t at) const { return std::uint16_t(Bytes.at(at) | Bytes.at(at + 1) << 8); }
    std::uint32_t U32(std::int64_t at) const { return std::uint32_t(U16(at)) | std::uint32_t(U16(at + 2)) << 16; }
    std::uint64_t U64(std::int64_t at) const { return std::uint64_t(U32(at)) | std::uint64_t(U32(at + 4)) << 32; }
    bool Big() const { return Version == 43; }
    std::int64_t FirstIfd() const { return Big() ? 16 : 8; }
    std::int64_t TagCount(std::int64_t ifd) const { return Big() ? std::int64_t(U64(ifd)) : U16(ifd); }
    // Entries take 12 bytes after a 2-byte count, or 20 after an 8-byte count. With i equal to the
    // tag count the result is the link behind the last entry: for 18 classic tags at 8 that is 8 +
    // 2 + 216 = 226.
    std::int64_t EntryAt(std::int64_t ifd, std::int64_t i) const { return ifd + (Big() ? 8 + 20 * i : 2 + 12 * i); }
    // Keeps the order of the file, so a comparison with a sorted list also proves the ascending
    // order that TIFF requires.
    std::vector<std::uint16_t> Ids(std::int64_t ifd) const {
        std::vector<std::uint16_t> ids;
        for (std::int64_t i = 0; i < TagCount(ifd); ++i) ids.push_back(U16(EntryAt(ifd, i)));
        return ids;
    }
    // The entry of a tag: type, count and the value field's offset in the file.
    struct TEntry {
        std::uint16_t Type = 0;
        std::uint64_t Count = 0;
        // -1 stands for a tag that is not in the IFD. Otherwise the field holds the value itself
        // if it fits, in 4 bytes for classic TIFF and 8 for BigTIFF, or else the offset of the
        // value.
        std::int64_t Field = -1;
    };
    TEntry Entry(std::int64_t ifd, std::uint16_t id) const {
        for (std::int64_t i = 0; i < TagCount(ifd); ++i) {
            const std::int64_t e = EntryAt(ifd, i);
            // An entry is tag (2), type (2), count (4 or 8) and then the value field, which puts
            // the field 8 or 12 bytes in.
            if (U16(e) == id) return {U16(e + 2), Big() ? U64(e + 4) : U32(e + 4), Big() ? e + 12 : e + 8};
        }
        return {};
    }
    // Meant for a single number in the value field. Count is not looked at, so for data kept
    // elsewhere the result is its offset: the classic resolution tag 282 gives 230, the place of
    // its rational.
    std::uint64_t Value(std::int64_t ifd, std::uint16_t id) const {
        const TEntry e = Entry(ifd, id);
        // All bits set makes a missing tag differ from the values the tests expect.
        if (e.Field < 0) return ~0ull;
        // A SHORT fills just the first two bytes of the field; a wider read would take in the
        // bytes after it.
        if (e.Type == ttShort) return U16(e.Field);
        return Big() && e.Type == ttLong8 ? U64(e.Field) : U32(e.Field);
    }
    // Zero marks the last IFD of the chain. The link is 4 bytes wide in classic TIFF and 8 in
    // BigTIFF.
    std::int64_t NextIfd(std::int64_t ifd) const {
        const std::int64_t at = EntryAt(ifd, TagCount(ifd));
        return Big() ? std::int64_t(U64(at)) : U32(at);
    }
};

// Runs one complete save into memory, with the setters before WriteAll. A version of 42 is only a
// request: the writer moves to 43 when the data exceeds the threshold.
TWritten Write(const TArray& image, const TArray& palette = TArray::Null(), PXmlNode tree = nullptr,
               std::int32_t version = 42, std::int32_t dpi = 0) {
    TBufferStream stream;
    TWriteTiff w(&stream, version);
    w.SetImage(image);
    w.SetPalette(palette);
    w.SetXmlData(tree);
    w.SetDPI(dpi);
    w.WriteAll();
    TWritten out;
    const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
    // Position serves as the file size, so the writer has to leave the stream at its end. The
    // bytes are copied because the stream's memory is released below.
    out.Bytes.assign(p, p + stream.Position());
    out.Version = w.FileVersion();
    stream.FreeMemory();
    return out;
}

// A new array with varied values of its type (the caller frees it).
TArray Ramp(TDataType type, std::int32_t channels, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1,
            std::int32_t ts = 1) {
    struct {
        TArray a;
        std::uint8_t* b() const { return a.DataAs<std::uint8_t>(); }
    } a{TArray::Create(type, channels, xs, ys, zs, ts)};
    // The bytes run 3, 10, 17 and so on, wrapping at 256, so a shifted or swapped byte shows up.
    for (std::int64_t i = 0; i < a.a.DataSize(); ++i) a.b()[i] = std::uint8_t(i * 7 + 3);
    if (type == dtUInt1)
        for (std::int64_t i = 0; i < a.a.DataSize(); ++i) a.b()[i] = (i % 3 == 0) ? 1 : 0;
    // Floating-point samples are filled anew with exact eighths, because the byte pattern above
    // could form NaNs. A complex value is a pair of such reals, so the loop over the data size
    // covers both parts.
    if (type == dtReal32 || type == dtComplex32)
        for (std::int64_t i = 0; i < a.a.DataSize() / 4; ++i) a.a.DataAs<float>()[i] = float(i) / 8;
    if (type == dtReal64 || type == dtComplex64)
        for (std::int64_t i = 0; i < a.a.DataSize() / 8; ++i) a.a.DataAs<double>()[i] = double(i) / 8;
    return a.a;
}

// Pins the layout of a classic file: header, IFD, rationals, pixels, with nothing between them and
// nothing after.
TEST(TWriteTiff, A512By512WordImageToTheByte) {
    Owned image(Ramp(dtUInt16, 1, 512, 512));
    const TWritten f = Write(image.a);
    EXPECT_EQ(f.Version, 42);
    EXPECT_EQ(std::vector<std::uint8_t>(f.Bytes.begin(), f.Bytes.begin() + 8),
              (std::vector<std::uint8_t>{0x49, 0x49, 42, 0, 8, 0, 0, 0}));
    // These are 18 tags, so the IFD ends at 8 + 2 + 18 * 12 + 4 = 230. The two 8-byte rationals
    // begin there and the pixels follow at 246.
    EXPECT_EQ(f.Ids(8), (std::vector<std::uint16_t>{254, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 282, 283,
                                                    296, 339, 33821, 33827, 33828}));
    EXPECT_EQ(f.NextIfd(8), 0);
    EXPECT_EQ(f.Value(8, 282), 230u);
    EXPECT_EQ(f.Value(8, 283), 238u);
    // With no DPI given the resolution is 512/4 in both directions, which with unit 2, the inch,
    // means 128 pixels per inch.
    EXPECT_EQ(f.U32(230), 512u);
    EXPECT_EQ(f.U32(234), 4u);
    EXPECT_EQ(f.U32(238), 512u);
    EXPECT_EQ(f.U32(242), 4u);
    EXPECT_EQ(f.Value(8, 273), 246u);
    EXPECT_EQ(f.Value(8, 279), 512u * 512 * 2);
    EXPECT_EQ(f.Value(8, 278), 512u);
    EXPECT_EQ(f.Value(8, 258), 16u);
    EXPECT_EQ(f.Value(8, 339), 1u);
    EXPECT_EQ(f.Value(8, 262), 1u);
    EXPECT_EQ(f.Value(8, 296), 2u);
    EXPECT_EQ(f.Value(8, 254), 0u);
    EXPECT_EQ(f.Value(8, 33821), 60u);
    EXPECT_EQ(f.Value(8, 33827), std::uint64_t(dtUInt16));
    EXPECT_EQ(f.Value(8, 33828), 1u);
    // An ASSERT, because the memcmp below would run past the buffer if the file were short.
    ASSERT_EQ(f.Bytes.size(), 246u + 512 * 512 * 2);
    EXPECT_EQ(std::memcmp(f.Bytes.data() + 246, image.b(), 512 * 512 * 2), 0);

    // a resolution set: DPI/1
    const TWritten dpi = Write(image.a, TArray::Null(), nullptr, 42, 300);
    EXPECT_EQ(dpi.U32(230), 300u);
    EXPECT_EQ(dpi.U32(234), 1u);
}

// Covers the per-sample SHORT arrays of tags 258 and 339. Three values take 6 bytes and need an
// area outside the classic entry; two values take 4 and fit inside it.
TEST(TWriteTiff, SampleArraysOfColourAndComplexImages) {
    Owned colour(Ramp(dtColor8, 1, 5, 3));
    TWritten f = Write(colour.a);
    auto bps = f.Entry(8, 258), sf = f.Entry(8, 339);
    EXPECT_EQ(bps.Count, 3u);
    EXPECT_EQ(sf.Count, 3u);
    const std::int64_t bpsAt = f.U32(bps.Field), sfAt = f.U32(sf.Field);
    const std::int64_t pixels = f.Value(8, 273);
    // This is 8 + 228 + 6 + 16 = 258, with 19 tags because 284 joins the set of a grey image. The
    // second array then lands at 264 and the pixels at 270.
    EXPECT_EQ(bpsAt, 8 + 19 * 12 + 6 + 16);  // after the IFD and the two rationals
    EXPECT_EQ(sfAt, bpsAt + 6);
    EXPECT_EQ(pixels, sfAt + 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.U16(bpsAt + 2 * i), 8);
        EXPECT_EQ(f.U16(sfAt + 2 * i), 1);
    }
    EXPECT_EQ(f.Value(8, 284), 1u);
    EXPECT_EQ(f.Value(8, 262), 2u);
    EXPECT_EQ(f.Value(8, 277), 3u);

    Owned complex(Ramp(dtComplex32, 1, 4, 4));
    f = Write(complex.a);
    bps = f.Entry(8, 258);
    sf = f.Entry(8, 339);
    EXPECT_EQ(bps.Count, 2u);
    // Read from the entry itself, not through an offset, since two SHORTs fill the 4-byte field
    // exactly.
    EXPECT_EQ(f.U16(bps.Field), 32);
    EXPECT_EQ(f.U16(bps.Field + 2), 32);
    EXPECT_EQ(f.U16(sf.Field), 3);
    EXPECT_EQ(f.U16(sf.Field + 2), 3);
    EXPECT_EQ(f.Value(8, 277), 2u);

    // BigTIFF holds three SHORTs inline
    f = Write(colour.a, TArray::Null(), nullptr, 43);
    bps = f.Entry(16, 258);
    EXPECT_EQ(f.U16(bps.Field + 4), 8);
    // A BigTIFF IFD has an 8-byte count and an 8-byte link around its entries, hence the 16 added
    // at the end.
    EXPECT_EQ(f.Value(16, 273), std::uint64_t(16 + f.TagCount(16) * 20 + 16));  // nothing between IFD and pixels
}

// Three z planes times two time points give six pages. The IFDs stand together in front, then
// comes one pair of rationals that the pages share, then the pixels of all pages in one run.
TEST(TWriteTiff, AStackIsAChainOfPages) {
    Owned stack(Ramp(dtUInt8, 1, 4, 3, 3, 2));
    const TWritten f = Write(stack.a);
    std::int64_t ifd = 8;
    const std::uint64_t first = f.Value(8, 273);
    for (int k = 0; k < 6; ++k) {
        // A chain that ends early gives 0, and going on would parse the file header as an IFD.
        ASSERT_GT(ifd, 0) << k;
        const auto page = f.Entry(ifd, 297);
        // Tag 297 packs two SHORTs into the field: the page's index from 0 and the number of
        // pages.
        EXPECT_EQ(f.U16(page.Field), k);
        EXPECT_EQ(f.U16(page.Field + 2), 6);
        EXPECT_EQ(f.Value(ifd, 254), 2u);
        // A page is 4 * 3 = 12 bytes, so the strips start 12 bytes apart.
        EXPECT_EQ(f.Value(ifd, 273), first + 12u * k);
        ifd = f.NextIfd(ifd);
    }
    EXPECT_EQ(ifd, 0);
    // Each IFD has 19 tags and takes 2 + 228 + 4 = 234 bytes, so the pixels start at 8 + 1404 + 16
    // = 1428.
    EXPECT_EQ(first, 8u + 6 * (12 * 19 + 6) + 16);
    EXPECT_EQ(std::memcmp(f.Bytes.data() + first, stack.b(), 72), 0);
}

TEST(TWriteTiff, BigTiffWhenChosenOrAboveTheThreshold) {
    Owned image(Ramp(dtUInt16, 1, 8, 4));
    TWritten f = Write(image.a, TArray::Null(), nullptr, 43);
    // The BigTIFF header takes 16 bytes: byte order, version 43, offset size 8, a zero word and
    // the 8-byte offset of the first IFD, which is 16.
    EXPECT_EQ(std::vector<std::uint8_t>(f.Bytes.begin(), f.Bytes.begin() + 16),
              (std::vector<std::uint8_t>{0x49, 0x49, 0x2B, 0, 8, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    // rationals inline: numerator and denominator in the entry, no area of their own
    const auto x = f.Entry(16, 282);
    EXPECT_EQ(f.U32(x.Field), 8u);
    EXPECT_EQ(f.U32(x.Field + 4), 4u);
    EXPECT_EQ(f.Value(16, 273), std::uint64_t(16 + 8 + 18 * 20 + 8));
    // strip offsets and counts are LONG8
    EXPECT_EQ(f.Entry(16, 273).Type, ttLong8);
    EXPECT_EQ(f.Entry(16, 279).Type, ttLong8);
    EXPECT_EQ(f.Value(16, 279), 64u);
    EXPECT_EQ(f.Entry(16, 256).Type, ttLong);

    SetTiffBigThreshold(64);  // the image's bytes: stays classic
    EXPECT_EQ(Write(image.a).Version, 42);
    // One byte lower and the same 64 bytes exceed the limit, so the file becomes BigTIFF although
    // Write still asks for 42.
    SetTiffBigThreshold(63);
    EXPECT_EQ(Write(image.a).Version, 43);
    Owned table(dtColor8, 1, 2);  // image plus table: 64 + 6
    // The sum of 70 exceeds 69 while the image alone would not, which proves that the table is
    // counted.
    SetTiffBigThreshold(69);
    EXPECT_EQ(Write(image.a, table.a).Version, 43);
    // Other tests expect small images to come out classic, so the default has to return.
    SetTiffBigThreshold(DefaultTiffBigThreshold);
}

TEST(TWriteTiff, ColourTables) {
    Owned image(Ramp(dtUInt8, 1, 4, 2));
    Owned table(dtColor8, 1, 256);
    // The bytes count up and wrap at 256, so entry 1 is (3, 4, 5) and the last blue, byte 767, is
    // 255.
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(i);
    TWritten f = Write(image.a, table.a);
    EXPECT_EQ(f.Value(8, 262), 3u);
    auto map = f.Entry(8, 320);
    // The map holds 256 reds, then 256 greens, then 256 blues, each scaled to 16 bits by a factor
    // of 256. Green of entry 1 is therefore at index 257 with 4 * 256 = 1024.
    EXPECT_EQ(map.Count, 768u);
    const std::int64_t at = f.U32(map.Field);
    EXPECT_EQ(at, std::int64_t(f.Value(8, 273)) + 8);  // after the pixels
    EXPECT_EQ(f.U16(at + 2 * 1), 3 * 256);              // red of entry 1
    EXPECT_EQ(f.U16(at + 2 * (256 + 1)), 4 * 256);      // green of entry 1
    EXPECT_EQ(f.U16(at + 2 * (512 + 255)), 255 * 256 + 0);
    EXPECT_EQ(f.Bytes.size(), std::size_t(at + 1536));

    // a shorter table still gives 256 entries, black beyond it
    Owned shortTable(dtColor8, 1, 2);
    std::memset(shortTable.b(), 200, 6);
    f = Write(image.a, shortTable.a);
    map = f.Entry(8, 320);
    EXPECT_EQ(map.Count, 768u);
    EXPECT_EQ(f.U16(f.U32(map.Field) + 2), 200 * 256);
    EXPECT_EQ(f.U16(f.U32(map.Field) + 4), 0);

    Owned words(Ramp(dtUInt16, 1, 4, 2));
    f = Write(words.a, shortTable.a);
    // A 16-bit image stays grey and gets no colour map, but the table is not lost: tag 33822
    // carries its 2 * 3 = 6 values.
    EXPECT_EQ(f.Value(8, 262), 1u);
    EXPECT_EQ(f.Entry(8, 320).Field, -1);
    EXPECT_EQ(f.Entry(8, 33822).Count, 6u);

    // a bilevel image takes no table; a table that is not one row of dtColor8 is refused
    Owned bits(Ramp(dtUInt1, 1, 4, 2));
    EXPECT_EQ(Write(bits.a, table.a).Entry(8, 320).Field, -1);
    TBufferStream stream;
    TWriteTiff w(&stream);
    w.SetImage(image.a);
    Owned wrong(dtUInt8, 1, 16, 3);
    // Caught by hand, not with EXPECT_THROW, so that the error code can be checked too;
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        w.SetPalette(wrong.a);
        ADD_FAILURE();
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
}

TEST(TWriteTiff, MetadataTextsFromTheTree) {
    Owned image(Ramp(dtUInt8, 1, 2, 2));
    PXmlNode tree = XmlNewNode("database");
    PXmlNode tiff = XmlAddNode(tree, "tiff");
    XmlAddNode(tiff, "Model", "ABC");
    // The tag must carry these three raw characters, not the escaped form that XML uses for the
    // ampersand.
    XmlSetText(XmlAddNode(tiff, "Software"), "a&b");
    XmlAddNode(tiff, "Artist", "A long name of an artist");
    XmlAddNode(tiff, "Make", "");
    const TWritten f = Write(image.a, TArray::Null(), tree);
    const auto model = f.Entry(8, 272), software = f.Entry(8, 305), artist = f.Entry(8, 315);
    EXPECT_EQ(model.Count, 4u);
    // ABC and its closing zero make 4 bytes, which fit the value field, so the text is read from
    // the entry.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Bytes.data() + model.Field), 4), std::string("ABC\0", 4));
    EXPECT_EQ(software.Count, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Bytes.data() + software.Field), 4), std::string("a&b\0", 4));
    EXPECT_EQ(f.Entry(8, 271).Field, -1);  // empty text: no tag
    const auto xml = f.Entry(8, 33826);
    const std::string text = XmlWriteToString(tree, true);
    EXPECT_EQ(xml.Count, text.size() + 1);
    const std::int64_t xmlAt = f.U32(xml.Field);
    // The image takes 2 * 2 = 4 bytes, and texts too long for an entry come after the pixels.
    EXPECT_EQ(xmlAt, std::int64_t(f.Value(8, 273)) + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Bytes.data() + xmlAt)), text);
    // the long text follows the XML text
    EXPECT_EQ(f.U32(artist.Field), std::uint64_t(xmlAt + xml.Count));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Bytes.data() + f.U32(artist.Field))),
              "A long name of an artist");
    // The artist's 24 characters and a closing zero make 25 bytes, and nothing follows them.
    EXPECT_EQ(f.Bytes.size(), std::size_t(xmlAt + xml.Count + 25));

    // The switch drops the separate text tags but leaves the whole tree in 33826.
    SetTiffMetaData(false);
    const TWritten plain = Write(image.a, TArray::Null(), tree);
    EXPECT_EQ(plain.Entry(8, 272).Field, -1);
    EXPECT_NE(plain.Entry(8, 33826).Field, -1);
    SetTiffMetaData(true);
    XmlFreeNode(tree);
}

// Eight pixels share a byte, the leftmost in the highest bit, and each row starts on a new byte. A
// row of 10 pixels thus takes 2 bytes and the image 4.
TEST(TWriteTiff, BilevelImagesArePackedAndSizedByTheirBits) {
    Owned bits(dtUInt1, 1, 10, 2);
    const std::uint8_t row0[10] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    std::memcpy(bits.b(), row0, 10);
    bits.b()[19] = 5;  // any non-zero value is on
    TFileExStream* none = nullptr;
    (void)none;
    const TWritten f = Write(bits.a);
    const std::int64_t at = f.Value(8, 273);
    EXPECT_EQ(f.Value(8, 279), 4u);
    ASSERT_EQ(f.Bytes.size(), std::size_t(at + 4));
    // Pixels 0 and 7 are on, giving 0x80 + 0x01; pixel 8 opens the second byte and gives 0x80.
    EXPECT_EQ(f.Bytes[at], 0x81);
    EXPECT_EQ(f.Bytes[at + 1], 0x80);
    EXPECT_EQ(f.Bytes[at + 2], 0x00);
    // Array byte 19 is pixel 9 of row 1, the second bit of that row's second byte: 0x80 >> 1 =
    // 0x40.
    EXPECT_EQ(f.Bytes[at + 3], 0x40);
    EXPECT_EQ(f.Value(8, 258), 1u);
}

TEST(TWriteTiff, NothingToWriteIsAnError) {
    TBufferStream stream;
    TWriteTiff w(&stream);
    EXPECT_THROW(w.BeginWrite(), ETiffError);
    // A template has a type and a size but no pixels, so here an image is set and the save still
    // has to fail.
    TArray noData = TArray::CreateTemplate(dtUInt8, 1, 4, 4);
    w.SetImage(noData);
    try {
        w.WriteAll();
        ADD_FAILURE();
    } catch (const ETiffError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
    stream.FreeMemory();
}

TEST(TWriteTiff, TheFactoryAndAFailedSaveKeepThePreviousFile) {
    TBufferStream stream;
    // Ids that name no TIFF variant still get a classic TIFF writer.
    for (TFormatId id : {ffNull, ffAll, ffFits, ffMpeg, ffTiff}) {
        auto w = CreateImageWriter(id, &stream);
        ASSERT_NE(dynamic_cast<TWriteTiff*>(w.get()), nullptr);
        EXPECT_EQ(static_cast<TWriteTiff*>(w.get())->FileVersion(), 42);
    }
    auto big = CreateImageWriter(ffBigTiff, &stream);
    EXPECT_EQ(static_cast<TWriteTiff*>(big.get())->FileVersion(), 43);

    TTempFolder folder;
    folder.Write("a.tif", "previous");
    {
        // The inner scope destroys the stream without a Commit before the folder is read, and the
        // old content must survive that.
        auto s = OpenWriteStream(ffTiff, folder.File("a.tif"));
        auto w = CreateImageWriter(ffTiff, s.get());
        w->SetImage(TArray::CreateTemplate(dtUInt8, 1, 4, 4));  // no pixels: the save fails
        EXPECT_THROW(w->WriteAll(), ETiffError);
    }
    EXPECT_EQ(folder.Read("a.tif"), "previous");
}

// ---- other readers of what is written


void SaveTiff(const std::string& name, const TArray& image, const TArray& palette, PXmlNode tree, TFormatId id) {
    auto s = OpenWriteStream(id, name);
    auto w = CreateImageWriter(id, s.get());
    w->SetImage(image);
    w->SetPalette(palette);
    w->SetXmlData(tree);
    w->WriteAll();
    // Reached only if WriteAll did not throw; without it an existing file keeps its previous
    // content.
    s->Commit();
}

// A reference the other reader decodes to the same values: PBM, PGM or PPM.
void SaveReference(const std::string& name, const TArray& frame) {
    std::ofstream out(name, std::ios::binary);
    const std::int64_t n = frame.PixelsPerFrame();
    const auto* b = frame.DataAs<const std::uint8_t>();
    switch (frame.DataType()) {
        case dtUInt1: {
            out << "P4\n" << frame.XSize() << ' ' << frame.YSize() << '\n';
            for (std::int32_t y = 0; y < frame.YSize(); ++y) {
                // Rows are padded to whole bytes, so 13 pixels take (13 + 7) / 8 = 2. The zeros
                // mean white, and only pixels that are off get a bit.
                std::vector<std::uint8_t> row(std::size_t((frame.XSize() + 7) / 8), 0);
                for (std::int32_t x = 0; x < frame.XSize(); ++x)
                    if (!b[y * frame.XSize() + x]) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));  // 1 is black
                out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
            }
            break;
        }
        case dtUInt8:
        case dtColor8:
            out << (frame.IsColor() ? "P6\n" : "P5\n") << frame.XSize() << ' ' << frame.YSize() << "\n255\n";
            out.write(reinterpret_cast<const char*>(b), std::streamsize(frame.FrameSize()));
            break;
        // Any type not named above is read as 16-bit integers, so callers must not pass reals or
        // 32-bit types.
        default: {  // 16-bit samples, big-endian
            out << (frame.IsColor() ? "P6\n" : "P5\n") << frame.XSize() << ' ' << frame.YSize() << "\n65535\n";
            const std::int64_t samples = n * (frame.IsColor() ? 3 : 1);
            for (std::int64_t i = 0; i < samples; ++i) {
                const std::uint16_t v = frame.DataAs<const std::uint16_t>()[i];
                out.put(char(v >> 8)).put(char(v & 0xFF));
            }
        }
    }
}

TEST(TWriteTiff, OtherReadersAcceptEveryFileAndSeeTheValues) {
    if (!HaveTool("tiffinfo") || !HaveTool("tiffdump") || !HaveTool("identify") || !HaveTool("compare"))
        GTEST_SKIP() << "libtiff-tools and imagemagick are not installed (scripts/install-deps.sh)";
    TTempFolder folder;
    PXmlNode tree = XmlNewNode("database");
    XmlAddNode(XmlAddNode(tree, "tiff"), "ImageDescription", "A test image with a description");
    XmlAddNode(XmlAddNode(tree, "attachments"), "scalebar", "12.5");
    Owned table(dtColor8, 1, 256);
    // Entry k becomes the grey 255 - k, an inverted ramp, so a palette image looks different from
    // its plain pixels.
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(255 - i / 3);

    const TDataType types[] = {dtUInt1,    dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                               dtReal64,   dtComplex32, dtComplex64, dtColor8, dtColor16};
    // Bits per sample, matched to types by index; a type added above needs its depth here.
    const int depth[] = {1, 8, 16, 16, 32, 32, 64, 32, 64, 8, 16};
    int n = 0;
    for (std::size_t ti = 0; ti < std::size(types); ++ti) {
        const TDataType type = types[ti];
        for (int frames : {1, 3}) {
            for (bool extras : {false, true}) {
                for (TFormatId id : {ffTiff, ffBigTiff}) {
                    Owned image(Ramp(type, 1, 13, 7, frames));
                    const std::string name = folder.File("f" + std::to_string(n++) + ".tif");
                    SaveTiff(name, image.a, extras ? table.a : TArray::Null(), extras ? tree : nullptr, id);
                    const std::string what = name + " " + DataTypeToStr(type);

                    const TToolRun info = RunTool("tiffinfo -D " + ShellWord(name));
                    EXPECT_EQ(info.Status, 0) << what << "\n" << info.Output;
                    // The first letter is left out to match both Error and error.
                    EXPECT_EQ(info.Output.find("rror"), std::string::npos) << what << "\n" << info.Output;
                    const TToolRun dump = RunTool("tiffdump " + ShellWord(name));
                    EXPECT_EQ(dump.Status, 0) << what << "\n" << dump.Output;
                    EXPECT_EQ(dump.Output.find("rror"), std::string::npos) << what << "\n" << dump.Output;
                    EXPECT_NE(dump.Output.find(id == ffBigTiff ? "<BigTIFF>" : "<ClassicTIFF>"), std::string::npos)
                        << what << "\n" << dump.Output;

                    const TToolRun ident = RunTool("identify -quiet -format '%w %h %z;' " + ShellWord(name));
                    std::string expected;
                    for (int k = 0; k < frames; ++k)
                        expected += "13 7 " + std::to_string(std::min(depth[ti], 16)) + ";";
                    if (type == dtReal64 || type == dtComplex64 || type == dtInt32 || type == dtReal32 ||
                        type == dtComplex32) {
                        // wider samples than this build of ImageMagick keeps: size and frames
                        EXPECT_EQ(std::count(ident.Output.begin(), ident.Output.end(), ';'), frames) << what << "\n"
                                                                                                     << ident.Output;
                        EXPECT_NE(ident.Output.find("13 7 "), std::string::npos) << what << "\n" << ident.Output;
                    } else {
                        EXPECT_EQ(ident.Output, expected) << what;
                    }
                    if (type == dtUInt1 || type == dtUInt8 || type == dtUInt16 || type == dtColor8 ||
                        type == dtColor16) {
                        if (extras && type == dtUInt8) continue;  // a palette image shows the table's colours
                        for (int k = 0; k < frames; ++k) {
                            const std::string ref = name + std::to_string(k) + ".pnm";
                            SaveReference(ref, image.a.FrameArray(k));
                            // AE counts the pixels that differ, so the output must be exactly 0.
                            // The [k] picks one page of the file, and null: discards the
                            // difference image.
                            const TToolRun cmp =
                                RunTool("compare -quiet -metric AE " + ShellWord(name + "[" + std::to_string(k) + "]") + " " +
                                        ShellWord(ref) + " null:");
                            EXPECT_EQ(cmp.Status, 0) << what << " frame " << k << "\n" << cmp.Output;
                            EXPECT_EQ(cmp.Output, "0") << what << " frame " << k;
                        }
                    }
                }
            }
        }
    }
    XmlFreeNode(tree);
}

}  // namespace
