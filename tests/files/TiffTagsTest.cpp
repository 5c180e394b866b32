/*
 * Exercises the TIFF header, a single directory entry and the sorted tag list, in that order,
 * because each builds on the one before. The header tests build or read a header and check its
 * byte layout, then the entry tests check how a value is held, swapped and fetched. The list tests
 * fill a TTagList through AddTag and ask what image, palette or alpha array the tags describe.
 * Byte arrays in memory stand in for files, so the expected numbers can be worked out by hand from
 * the literals.
 */
#include "files/TiffTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Streams.h"
#include "support/BytesStream.h"

namespace tifftagstest {
namespace {

// Copies from the start of the buffer up to the current position, not its full size. A stream that
// was rewound and rewritten with less data therefore yields just the newer bytes.
std::vector<std::uint8_t> Bytes(TBufferStream& s) {
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return std::vector<std::uint8_t>(p, p + s.Position());
}

using StreamOf = TBytesStream;

TEST(TTiffHeader, ValidityReadingAndWriting) {
    // A directory can't start inside the header: a classic header takes 8 bytes, so offset 4 is
    // refused and 8 is the first one accepted. Version 43 has a 16-byte header and also needs an
    // offset size of 8.
    EXPECT_FALSE(TTiffHeader::Create(42, TiffIntel, 4).IsValid());
    EXPECT_TRUE(TTiffHeader::Create(42, TiffIntel, 8).IsValid());
    EXPECT_TRUE(TTiffHeader::Create(43, TiffMotorola, 16).IsValid());
    TTiffHeader bad = TTiffHeader::Create(43, TiffIntel, 16);
    bad.FOfsSize = 4;
    EXPECT_FALSE(bad.IsValid());
    EXPECT_FALSE(TTiffHeader::Create(44, TiffIntel, 16).IsValid());
    EXPECT_FALSE(TTiffHeader::Create(42, 0x4A4A, 8).IsValid());

    TBufferStream out;
    TTiffHeader::Create(43, TiffIntel, 12345).Write(out);
    // The last eight bytes hold 16, not the 12345 given to Create: Write records the header's own
    // length as the directory offset, so the first directory is expected right behind it.
    EXPECT_EQ(Bytes(out), (std::vector<std::uint8_t>{0x49, 0x49, 0x2B, 0, 8, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    // Without this rewind the second header would be appended, and Bytes would return 24 bytes
    // instead of 8.
    out.SetPosition(0);
    TTiffHeader::Create(42, TiffIntel, 0).Write(out);
    EXPECT_EQ(Bytes(out), (std::vector<std::uint8_t>{0x49, 0x49, 42, 0, 8, 0, 0, 0}));
    out.FreeMemory();

    struct TCase {
        std::vector<std::uint8_t> Bytes;
        std::uint16_t Version;
        std::uint64_t Ifd;
        bool Valid;
    };
    const TCase cases[] = {
        {{'M', 'M', 0, 42, 0, 0, 1, 2}, 42, 0x102, true},
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, 42, 8, true},
        {{'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 43, 16, true},
        {{'M', 'M', 0, 43, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 43, 16, false},
        {{'I', 'I', 42, 0, 8}, 42, 0, false},  // cut short
        {{'I', 'M', 42, 0, 8, 0, 0, 0}, 0, 0, false},
        {{}, 0, 0, false},
    };
    for (const TCase& c : cases) {
        StreamOf s(c.Bytes);
        TTiffHeader h;
        // A header cut short keeps the version it got as far as reading but leaves the offset 0,
        // while an unknown byte order mark leaves both 0.
        h.Read(s, 0);
        EXPECT_EQ(h.FVersion, c.Version);
        EXPECT_EQ(h.FIfdOfs, c.Ifd);
        EXPECT_EQ(h.IsValid(), c.Valid);
    }
    TTiffHeader h = TTiffHeader::Create(42, TiffIntel, 8);
    // An unsupported version is ignored, so the header stays at 42.
    h.SetVersion(44);
    EXPECT_EQ(h.FVersion, 42);
    h.SetVersion(43);
    EXPECT_EQ(h.FOfsSize, 8);
    // BigTIFF: an 8-byte count, 3 entries of 20 bytes and an 8-byte next offset give 76. The
    // classic sum further down is 2 + 18 * 12 + 4 = 222.
    EXPECT_EQ(h.IfdSize(3), 76);
    h.SetVersion(42);
    EXPECT_EQ(h.IfdSize(18), 222);
}

TEST(TTiffTag, SizesInlineRulesAndValues) {
    EXPECT_EQ(TiffTypeSize(5), 8);
    EXPECT_EQ(TiffTypeSize(14), 0);
    EXPECT_EQ(TiffTypeSize(16), 8);
    EXPECT_EQ(TiffTypeSize(19), 0);
    EXPECT_EQ(TiffDataSize(ttDouble, INT64_MAX / 4), INT64_MAX);  // saturates
    // A negative count also gives the maximum, so it compares as larger than real data instead of
    // as a small or negative size.
    EXPECT_EQ(TiffDataSize(ttShort, -1), INT64_MAX);

    // The value field holds 4 bytes in a classic file and 8 in BigTIFF. Two SHORTs fill 4 bytes
    // and stay inline, three need 6 and move out of line, and one RATIONAL of 8 bytes is inline
    // only in BigTIFF.
    EXPECT_FALSE(TTiffTag::Create(1, ttShort, 2, 0).IsOffset(false));
    EXPECT_TRUE(TTiffTag::Create(1, ttShort, 3, 0).IsOffset(false));
    EXPECT_TRUE(TTiffTag::Create(1, ttRational, 1, 0).IsOffset(false));
    EXPECT_FALSE(TTiffTag::Create(1, ttRational, 1, 0).IsOffset(true));
    // The data type decides how many low bits count and whether the sign is extended: 0xFFFF is -1
    // as a signed short but 65535 as an unsigned one, and 0x1FF as a byte drops to 0xFF.
    EXPECT_EQ(TTiffTag::Create(1, ttSShort, 1, 0xFFFF).GetValue(), -1);
    EXPECT_EQ(TTiffTag::Create(1, ttShort, 1, 0xFFFF).GetValue(), 65535);
    EXPECT_EQ(TTiffTag::Create(1, ttSLong, 1, 0xFFFFFFFB).GetValue(), -5);
    EXPECT_EQ(TTiffTag::Create(1, ttByte, 1, 0x1FF).GetValue(), 0xFF);
    EXPECT_EQ(TTiffTag::Create(1, ttLong8, 1, 0x123456789).GetValue(), 0x123456789);

    // a classic entry's count is signed
    EXPECT_EQ(TTiffTag::Create(TTag{256, ttLong, 0xFFFFFFFF, 7}).FCount, -1);
    // Unlike the count, the value field is unsigned, so offsets in the upper half of the 32-bit
    // range stay positive.
    EXPECT_EQ(TTiffTag::Create(TTag{256, ttLong, 1, 0xFFFFFFFF}).FValueOfs, 0xFFFFFFFF);

    TTiffTag t = TTiffTag::Create(258, ttShort, 3, 0);
    t.SetLow(16);
    // Copies the low 16-bit value into the following slots, so all three samples read 16. The mask
    // below picks out the third slot and leaves the fourth unchecked.
    t.ReplicateValues(true);
    EXPECT_EQ(t.GetHigh(), 16);
    EXPECT_EQ(t.GetHigh32() & 0xFFFF, 16u);
    // Zero for the id or count keeps what the tag already has, whereas the value is replaced.
    t.SetConfig(0, 0, 0, 5);
    EXPECT_EQ(t.FTagId, 258);
    EXPECT_EQ(t.FCount, 3);
    EXPECT_EQ(t.FValueOfs, 5);
    EXPECT_TRUE(TTiffTag::Create(33826, ttAscii, 1, 0).IsPrivate());
    EXPECT_TRUE(TTiffTag::Create(33432, ttAscii, 1, 0).IsMetaData());
    EXPECT_FALSE(TTiffTag::Create(33826, ttAscii, 1, 0).IsMetaData());

    // An id without a name becomes an underscore and four uppercase hex digits, padded with zeros:
    // 50000 is 0xC350, and 5 gives _0005.
    EXPECT_EQ(TiffTagName(50000), "_C350");
    EXPECT_EQ(TiffTagName(0xA431), "_A431");
    EXPECT_EQ(TiffTagName(5), "_0005");
    EXPECT_EQ(TiffTagName(262), "PhotoInterpret");
    EXPECT_EQ(TiffTagName(33828), "ChannelsPerPixel");
}

TEST(TTiffTag, MotorolaEntriesAreConvertedByTheirType) {
    struct TCase {
        std::vector<std::uint8_t> Bytes;
        bool Big;
        std::uint16_t Id, Type;
        std::int64_t Count, Value;
    };
    // Expected values have the first element in the lowest bits. Swapping the SHORT pair 00 03 00
    // 0A as one 32-bit number would give 10 low and 3 high, exchanging page and total, so the swap
    // has to follow the element size.
    const TCase cases[] = {
        // SHORT pair inline: each value swapped on its own
        {{0x01, 0x29, 0, 3, 0, 0, 0, 2, 0, 3, 0, 10}, false, 297, ttShort, 2, 3 | (10 << 16)},
        // LONG inline
        {{0x01, 0x00, 0, 4, 0, 0, 0, 1, 0, 0, 0x02, 0x00}, false, 256, ttLong, 1, 512},
        // RATIONAL in a classic file: an offset
        {{0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0x01, 0x02}, false, 282, ttRational, 1, 0x102},
        // BYTEs stay in file order
        {{0x01, 0x00, 0, 1, 0, 0, 0, 3, 1, 2, 3, 0}, false, 256, ttByte, 3, 0x030201},
        // BigTIFF: RATIONAL inline as two LONGs, SHORT count 3 inline
        {{0x01, 0x1A, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4}, true, 282, ttRational, 1,
         1 | (std::int64_t(4) << 32)},
        {{0x01, 0x11, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0}, true, 273, ttLong8, 2, 256},
    };
    for (const TCase& c : cases) {
        StreamOf s(c.Bytes);
        TTiffTag t;
        t.Read(s, true, c.Big);
        EXPECT_EQ(t.FTagId, c.Id);
        EXPECT_EQ(t.FDataType, c.Type);
        EXPECT_EQ(t.FCount, c.Count);
        EXPECT_EQ(t.FValueOfs, c.Value) << c.Id;
    }
    // out-of-line SHORTs read and swapped
    StreamOf s({0, 0, 0, 8, 0, 16, 0, 32});
    std::uint16_t v[3];
    // The data starts at offset 2, so three SHORTs use bytes 2 to 7, exactly to the end of the
    // stream. A fourth would need 8 bytes where 6 remain, hence the exception below.
    TTiffTag::Create(258, ttShort, 3, 2).ReadData(s, 0, v, true, false);
    EXPECT_EQ(v[0], 8);
    EXPECT_EQ(v[2], 32);
    EXPECT_THROW(TTiffTag::Create(258, ttShort, 4, 2).ReadData(s, 0, v, true, false), EReadError);
}

TEST(TTagList, SortedTagsAndDerivedProperties) {
    TTagList list;
    list.AddTag(TTiffTag::Create(273, ttLong, 1, 100));
    list.AddTag(TTiffTag::Create(256, ttLong, 1, 640));
    list.AddTag(TTiffTag::Create(257, ttLong, 1, 480));
    // A second tag with an id already present is dropped: the count stays 3 and the width stays
    // 640.
    list.AddTag(TTiffTag::Create(256, ttLong, 1, 1));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].FTagId, 256);
    EXPECT_EQ(list[1].FTagId, 257);
    EXPECT_EQ(list[2].FTagId, 273);
    EXPECT_EQ(list.ImageWidth(), 640);
    // There is no rows-per-strip tag, so the image length of 480 is used, meaning one strip for
    // the whole image. The missing sample, bit depth and page tags fall back to 1.
    EXPECT_EQ(list.RowsPerStrip(), 480);
    EXPECT_EQ(list.SamplesPerPixel(), 1);
    EXPECT_EQ(list.BitsPerSample(), 1);
    EXPECT_EQ(list.NumPages(), 1);
    EXPECT_TRUE(list.LastPage());
    EXPECT_FALSE(list.IsPrivate());

    TTiffTag page = TTiffTag::Create(297, ttShort, 2, 3);
    // The low half is the zero-based page index and the high half the total, so of 10 pages index
    // 9 is the last.
    page.SetHigh(10);
    list.AddTag(page);
    EXPECT_EQ(list.NumPages(), 10);
    EXPECT_FALSE(list.LastPage());
    // GetTag gives access to the entry inside the list, so the change shows in the next LastPage
    // call.
    list.GetTag(297)->SetLow(9);
    EXPECT_TRUE(list.LastPage());
    // Overwrites the existing entry, where AddTag would have kept the old one.
    list.SetTagValue(256, 7, 1);
    EXPECT_EQ(list.ImageWidth(), 7);
    list.DeleteTag(256);
    EXPECT_FALSE(list.TagExists(256));
    list.AddTag(TTiffTag::Create(33827, ttLong, 1, 3));
    EXPECT_TRUE(list.IsPrivate());
}

// A list of the given tags (id, type, count, value).
TTagList Tags(std::initializer_list<TTiffTag> tags) {
    TTagList list;
    // AddTag sorts by id, so the cases below may name their tags in whatever order reads best.
    for (const TTiffTag& t : tags) list.AddTag(t);
    return list;
}

TEST(TTagList, InferredTypes) {
    auto T = [](std::uint16_t id, std::int64_t value, std::int64_t count = 1) {
        return TTiffTag::Create(id, id == 338 ? ttShort : ttShort, count, value);
    };
    // Bit depths 4 and 12 round up to the next whole type, but 24 gives dtNull. Tag 339 selects
    // signed (2) or float (3) samples, though signed 8-bit data still comes out as dtUInt8. A
    // valid tag 33827 overrides what the bit depth suggests, and an invalid one gives dtNull
    // instead of falling back to it.
    const std::pair<TTagList, TDataType> cases[] = {
        {Tags({T(262, 2), T(258, 16), T(277, 3)}), dtColor16},
        {Tags({T(262, 2), T(258, 8), T(277, 4), T(338, 2)}), dtColor8},
        {Tags({T(258, 8), T(339, 2)}), dtUInt8},
        {Tags({T(258, 12), T(277, 2), T(338, 2)}), dtNull},
        {Tags({T(258, 1)}), dtUInt1},
        {Tags({T(258, 4)}), dtUInt8},
        {Tags({T(258, 12)}), dtUInt16},
        {Tags({T(258, 16), T(339, 2)}), dtInt16},
        {Tags({T(258, 32), T(339, 4)}), dtInt32},
        {Tags({T(258, 16), T(339, 4)}), dtUInt16},
        {Tags({T(258, 32), T(339, 3), T(277, 2)}), dtComplex32},
        {Tags({T(258, 64), T(339, 3)}), dtReal64},
        {Tags({T(262, 2), T(258, 32), T(277, 3), T(339, 3)}), dtReal32},
        // 32-bit integer RGB is no type of ours (it is not float)
        {Tags({T(262, 2), T(258, 32), T(277, 3)}), dtNull},
        {Tags({T(262, 2), T(258, 8), T(277, 2)}), dtNull},
        {Tags({T(258, 24)}), dtNull},
        // the program's own type tag, range-checked
        {Tags({T(258, 8), TTiffTag::Create(33827, ttLong, 1, dtComplex64)}), dtComplex64},
        {Tags({T(258, 8), TTiffTag::Create(33827, ttLong, 1, 12)}), dtNull},
        {Tags({T(258, 8), TTiffTag::Create(33827, ttLong, 1, 0xFFFFFFFF)}), dtNull},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first.InferredType(), cases[i].second) << i;
}

TEST(TTagList, ImagePaletteAndAlphaConfigurations) {
    auto L = [](std::uint16_t id, std::int64_t value) { return TTiffTag::Create(id, ttLong, 1, value); };
    auto S = [](std::uint16_t id, std::int64_t value, std::int64_t count = 1) {
        return TTiffTag::Create(id, ttShort, count, value);
    };
    // the program's own tags describe the array
    TTagList own = Tags({L(256, 5), L(257, 4), S(258, 16), S(277, 3), L(33827, dtUInt16), L(33828, 3)});
    TTiffTag page = S(297, 0, 2);
    // The page total of 6 becomes the Z size of the array.
    page.SetHigh(6);
    own.AddTag(page);
    TArray a = own.ImageConfig();
    EXPECT_EQ(a.DataType(), dtUInt16);
    EXPECT_EQ(a.ChannelCount(), 3);
    EXPECT_EQ(a.ZSize(), 6);
    // 5 pixels * 3 channels * 2 bytes. The array is only a description at this point, so its data
    // pointer is still null.
    EXPECT_EQ(own.BytesPerRow(), 30);
    EXPECT_EQ(a.Data(), nullptr);

    // a foreign RGBA file
    TTagList rgba = Tags({L(256, 3), L(257, 2), S(258, 8), S(262, 2), S(277, 4), S(338, 2)});
    a = rgba.ImageConfig();
    EXPECT_EQ(a.DataType(), dtColor8);
    EXPECT_EQ(a.ChannelCount(), 1);
    EXPECT_EQ(a.ZSize(), 1);
    // The alpha array takes its dimensions from the image array, with one sample per pixel. The
    // file row still includes alpha: 3 pixels * 4 samples = 12 bytes.
    TArray alpha = rgba.AlphaConfig(a);
    EXPECT_EQ(alpha.DataType(), dtUInt8);
    EXPECT_EQ(alpha.ChannelCount(), 1);
    EXPECT_EQ(alpha.XSize(), 3);
    EXPECT_EQ(rgba.BytesPerRow(), 12);
    EXPECT_TRUE(Tags({S(258, 8)}).AlphaConfig(a).IsNull());

    // grey samples with sample format 2 and two active samples
    TTagList pair = Tags({L(256, 2), L(257, 2), S(258, 16), S(277, 2), S(339, 2)});
    a = pair.ImageConfig();
    EXPECT_EQ(a.DataType(), dtInt16);
    EXPECT_EQ(a.ChannelCount(), 2);

    EXPECT_TRUE(rgba.PaletteConfig().IsNull());
    TTagList mapped = Tags({S(258, 8), S(262, 3), TTiffTag::Create(320, ttShort, 768, 1000)});
    // The colour map stores red, green and blue separately, so 768 entries make 256 colours. Tag
    // 33822 is accepted as a palette too, and its 30 entries make 10.
    EXPECT_EQ(mapped.PaletteConfig().XSize(), 256);
    EXPECT_EQ(mapped.PaletteConfig().DataType(), dtColor8);
    EXPECT_EQ(mapped.ColorMapOffset(), 1000);
    EXPECT_EQ(Tags({TTiffTag::Create(33822, ttShort, 30, 77)}).PaletteConfig().XSize(), 10);
    EXPECT_EQ(Tags({TTiffTag::Create(33822, ttShort, 30, 77)}).ColorMapOffset(), 77);

    // sizes out of range leave the array null instead of wrapping
    TTagList huge = Tags({L(256, 0xFFFFFFFF), L(257, 4), S(258, 8)});
    EXPECT_EQ(huge.ImageConfig().XSize(), 0);
}

}  // namespace
}  // namespace tifftagstest
