/*
 * Tests the JPEG writer and reader, mostly in memory: generated pictures are encoded, decoded and
 * compared within a tolerance, because JPEG loses detail. ReadJpeg is the common path and fills a
 * TRead; ReadCode reduces a read to its error code, with 0 for success, so that damaged inputs fit
 * in a table. WithExif splices a metadata block into a finished file, and the damage test patches
 * or cuts one. Quality and Exif reading are global settings, so a test that changes them sets them
 * again before it ends. The last test exchanges files with ImageMagick.
 */
#include "files/JpegFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/Exif.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/TiffTags.h"
#include "support/BytesStream.h"
#include "support/ImageTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace jpegfilestest {
namespace {

// Holds the result of one read and frees its tree at the end. Each read needs a fresh object,
// since ReadJpeg overwrites Tree without freeing what it held.
struct TRead {
    Owned Image{TArray()};
    PXmlNode Tree = nullptr;
    ~TRead() { XmlFreeNode(Tree); }
};

// The results are assigned only after Identify and ReadData have both returned, so a read that
// throws leaves out as it was.
void ReadJpeg(const std::vector<std::uint8_t>& bytes, TRead& out) {
    TBytesStream s(bytes);
    TReadJpeg r(&s);
    r.Identify();
    r.ReadData();
    out.Image.a = r.Image();
    out.Tree = r.XmlData();
}

// Only EFileError becomes a code; an exception of another type passes through and fails the
// calling test.
std::int32_t ReadCode(const std::vector<std::uint8_t>& bytes) {
    try {
        TRead r;
        ReadJpeg(bytes, r);
    } catch (const EFileError& e) {
        return e.Code();
    }
    return 0;
}

// A smooth test picture (JPEG keeps it well).
TArray Picture(TDataType type, std::int32_t w, std::int32_t h) {
    struct { TArray a; } o{TArray::Create(type, 1, w, h)};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = o.a.Address(x, y);
            if (type == dtColor8) {
                // Red rises with x, green with y, and blue stays flat. In a 40 × 24 picture the
                // right edge has red 39 * 255 / 40 = 248 and the bottom row green 23 * 255 / 24 =
                // 244.
                p[0] = std::uint8_t(x * 255 / w), p[1] = std::uint8_t(y * 255 / h), p[2] = std::uint8_t(128);
            } else {
                p[0] = std::uint8_t((x + y) * 255 / (w + h));
            }
        }
    return o.a;
}

TEST(JpegFiles, GreyAndColourKeepTheirTypesAndValues) {
    // The thresholds and sizes below depend on the quality, so the test fixes it instead of
    // relying on what ran before.
    SetJpegQuality(90);
    Owned grey(Picture(dtUInt8, 40, 24)), colour(Picture(dtColor8, 40, 24));
    TRead g, c;
    ReadJpeg(WrittenBytes<TWriteJpeg>(grey.a), g);
    ReadJpeg(WrittenBytes<TWriteJpeg>(colour.a), c);
    ASSERT_EQ(g.Image.a.DataType(), dtUInt8);
    ASSERT_EQ(c.Image.a.DataType(), dtColor8);
    EXPECT_EQ(c.Image.a.XSize(), 40);
    EXPECT_EQ(c.Image.a.YSize(), 24);
    EXPECT_GT(Psnr(g.Image.Bytes(), grey.Bytes()), 35);
    EXPECT_GT(Psnr(c.Image.Bytes(), colour.Bytes()), 30);
    // red first: the right edge is red, the bottom green
    const std::uint8_t* right = c.Image.a.Address(39, 0);
    // The source pixel here is (248, 0, 128). With red and blue swapped, the first value would be
    // near 128 and fail.
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[1], 40);
    EXPECT_NEAR(c.Image.a.Address(0, 23)[1], 244, 12);
    EXPECT_EQ(g.Tree, nullptr);

    // quality decides the size
    SetJpegQuality(10);
    const std::size_t small = WrittenBytes<TWriteJpeg>(colour.a).size();
    SetJpegQuality(100);
    EXPECT_GT(WrittenBytes<TWriteJpeg>(colour.a).size(), small);
    SetJpegQuality(90);
}

TEST(JpegFiles, PaletteAndBilevelImagesAsTheirColours) {
    Owned index(dtUInt8, 1, 16, 16), table(dtColor8, 1, 4), bits(dtUInt1, 1, 16, 16);
    // Rows are 16 wide, so dividing by 64 gives bands of four rows: byte 70 lies in row 4 and has
    // index 1.
    for (int i = 0; i < 256; ++i) index.b()[i] = std::uint8_t(i / 64);
    // The set pixels hold 9 instead of 1: every non-zero value has to come out as white.
    for (int i = 0; i < 256; ++i) bits.b()[i] = std::uint8_t(i >= 128 ? 9 : 0);
    const std::uint8_t colours[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(table.b(), colours, sizeof colours);
    TRead p, b;
    ReadJpeg(WrittenBytes<TWriteJpeg>(index.a, table.a), p);
    ASSERT_EQ(p.Image.a.DataType(), dtColor8);
    // the middle of each band of four rows has its colour
    for (int band = 0; band < 4; ++band)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.Image.a.Address(8, 4 * band + 2)[c], colours[3 * band + c], 40) << band;
    ReadJpeg(WrittenBytes<TWriteJpeg>(bits.a), b);
    ASSERT_EQ(b.Image.a.DataType(), dtUInt8);
    EXPECT_LT(b.Image.b()[0], 8);
    EXPECT_GT(b.Image.b()[255], 247);
    // values beyond a table are black
    std::memset(index.b(), 200, 64);
    TRead beyond;
    ReadJpeg(WrittenBytes<TWriteJpeg>(index.a, table.a), beyond);
    // The first four rows now hold index 200 and the table has 4 entries, so row 1 has to be black
    // within the coding error.
    for (int c = 0; c < 3; ++c) EXPECT_LT(beyond.Image.a.Address(8, 1)[c], 30);
}

// The writer has to check element type and channel count before its first byte, or the stream
// would keep the start of a file.
TEST(JpegFiles, RefusesImagesItCannotHold) {
    Owned words(dtUInt16, 1, 8, 8), two(dtUInt8, 2, 8, 8);
    for (const Owned* o : {&words, &two}) {
        TBufferStream s;
        TWriteJpeg w(&s);
        w.SetImage(o->a);
        try {
            w.WriteAll();
            ADD_FAILURE() << "written";
        } catch (const EBitmapError& e) {
            EXPECT_EQ(e.Code(), 35);
        }
        EXPECT_EQ(s.Size(), 0);  // nothing written
    }
}

// A JPEG with an APP1 block after the start marker: a TIFF header, IFD 0
// with Make and, when given, the Exif pointer; the Exif IFD with ISO 200.
std::vector<std::uint8_t> WithExif(const std::vector<std::uint8_t>& jpeg, bool pointer) {
    // The byte order mark II means little-endian, which is why u16 and u32 put the low byte first.
    // The 8 is the offset of IFD 0, right behind this header.
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](int v) { t.push_back(std::uint8_t(v)), t.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
    const int entries = pointer ? 2 : 1;
    // Offsets count from the TIFF header. With the pointer, make is 8 + 2 + 24 + 4 = 38 and
    // exifIfd is 44; without it they are 26 and 32. The 6 is the text's five bytes and one byte of
    // padding.
    const std::uint32_t make = 8 + 2 + 12 * entries + 4, exifIfd = make + 6;
    u16(entries);
    // Type 2 is ASCII and its count includes the closing zero. Five bytes do not fit in the
    // entry's four-byte value field, so the field holds an offset.
    u16(0x010F), u16(2), u32(5), u32(make);
    // Without this entry the Exif IFD is still appended below, but nothing refers to it.
    if (pointer) u16(0x8769), u16(4), u32(1), u32(exifIfd);
    u32(0);
    for (char ch : std::string("Acme", 5)) t.push_back(std::uint8_t(ch));
    t.push_back(0);
    u16(1);
    // Type 3 is a 16-bit value. Writing 200 as 32 bits fills the whole field, and in little-endian
    // order the value stands in the first two bytes, where it belongs.
    u16(0x8827), u16(3), u32(1), u32(200);
    u32(0);
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), t.begin(), t.end());
    // The segment length is big-endian, unlike the TIFF data, and counts itself but not the
    // marker. With the pointer the block has 72 bytes, so the length is 70.
    app1[2] = std::uint8_t((app1.size() - 2) >> 8), app1[3] = std::uint8_t(app1.size() - 2);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(JpegFiles, ExifComesThroughTheTiffReader) {
    Owned grey(Picture(dtUInt8, 16, 16));
    const std::vector<std::uint8_t> plain = WrittenBytes<TWriteJpeg>(grey.a);
    {
        TRead r;
        ReadJpeg(WithExif(plain, true), r);
        ASSERT_NE(r.Tree, nullptr);
        EXPECT_EQ(r.Tree->Name, "database");
        PXmlNode exif = XmlFindNode(r.Tree, "exif");
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(XmlGetText(XmlFindNode(exif, ExifTagName(0x8827))), "200");
        EXPECT_EQ(XmlGetText(XmlFindNode(exif, TiffTagName(0x010F))), "Acme");
        EXPECT_EQ(r.Image.Bytes().size(), 256u);
    }
    {
        TRead r;  // no Exif pointer: no metadata
        ReadJpeg(WithExif(plain, false), r);
        EXPECT_EQ(r.Tree, nullptr);
    }
    SetExifReadData(false);
    {
        TRead r;
        ReadJpeg(WithExif(plain, true), r);
        EXPECT_EQ(r.Tree, nullptr);
    }
    // Switched on again before the damaged block is read, so that the missing tree there comes
    // from the damage and not from the setting.
    SetExifReadData(true);
    {
        // a damaged Exif block never fails the read
        std::vector<std::uint8_t> bad = WithExif(plain, true);
        bad[12] = 'X';  // no byte order mark
        TRead r;
        ReadJpeg(bad, r);
        EXPECT_EQ(r.Tree, nullptr);
        EXPECT_EQ(r.Image.Bytes().size(), 256u);
    }
}

TEST(JpegFiles, DamagedFilesRaiseFileErrors) {
    Owned colour(Picture(dtColor8, 64, 48));
    const std::vector<std::uint8_t> good = WrittenBytes<TWriteJpeg>(colour.a);
    // the frame header's size fields: find the SOF0 marker
    std::size_t sof = 0;
    // Compressed JPEG data puts a zero byte after each FF value, so FF C0 does not occur inside
    // it.
    for (std::size_t i = 2; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    std::vector<std::uint8_t> huge = good;
    // After the marker come two bytes of length and one of precision, then height at 5 and width
    // at 7. The component count follows at 9.
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = 0xFF;  // 65535 × 65535
    std::vector<std::uint8_t> noComponents = good;
    noComponents[sof + 9] = 0;
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        std::int32_t Code;
    };
    // In these cases code 1 goes with data that ends too early and code 3 with contents that are
    // wrong. The cut at sof + 12 falls inside the frame header.
    const std::vector<TCase> cases = {
        {"empty", {}, 1},
        {"no JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, 3},
        {"headers only", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(sof + 12)), 1},
        {"cut in the middle", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), 1},
        {"far larger than its file", huge, 3},
        {"no components", noComponents, 3},
    };
    for (const TCase& c : cases) EXPECT_EQ(ReadCode(c.Bytes), c.Code) << c.What;
}

TEST(JpegFiles, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!HaveImageMagick()) GTEST_SKIP() << "imagemagick is not installed (scripts/install-deps.sh)";
    TTempFolder dir;
    Owned grey(Picture(dtUInt8, 40, 24)), colour(Picture(dtColor8, 40, 24));
    for (const Owned* o : {&grey, &colour}) {
        const std::string name = dir.File(o == &grey ? "grey.jpg" : "colour.jpg");
        {
            auto stream = OpenWriteStream(ffJpeg, name);
            auto writer = CreateImageWriter(ffJpeg, stream.get());
            writer->SetImage(o->a);
            writer->WriteAll();
            writer.reset();
            stream->Commit();
        }
        EXPECT_EQ(MagickIdentify(name, "%m %w %h %[colorspace]"), o == &grey ? "JPEG 40 24 Gray" : "JPEG 40 24 sRGB");
        EXPECT_GT(Psnr(MagickRgb(name), ArrayRgb(o->a)), 30) << name;
    }
    // ImageMagick's files: grey, colour, progressive; CMYK refused
    const std::vector<std::uint8_t> rgb = colour.Bytes();
    // Each of ImageMagick's files is made from these same colour pixels; the options alone decide
    // how they are stored.
    struct TMade {
        const char* Name;
        const char* Options;
        TDataType Type;
    };
    const TMade made[] = {
        {"m-grey.jpg", "-colorspace Gray", dtUInt8},
        {"m-colour.jpg", "-quality 95", dtColor8},
        {"m-progressive.jpg", "-interlace JPEG", dtColor8},
        {"m-progressive-grey.jpg", "-colorspace Gray -interlace JPEG", dtUInt8},
    };
    for (const TMade& m : made) {
        const std::string file = dir.File(m.Name);
        ASSERT_TRUE(MagickFromRgb(rgb, 40, 24, m.Options, file)) << m.Name;
        auto stream = OpenReadStream(ffJpeg, file);
        auto reader = CreateImageReader(ffJpeg, stream.get());
        reader->Identify();
        reader->ReadData();
        Owned image(reader->Image());
        // The element type follows from the file being grey or colour; progressive coding makes no
        // difference to it.
        EXPECT_EQ(image.a.DataType(), m.Type) << m.Name;
        // the same decoder underneath: equal but for rounding
        EXPECT_GT(Psnr(ArrayRgb(image.a), MagickRgb(file)), 45) << m.Name;
    }
    const std::string cmyk = dir.File("cmyk.jpg");
    ASSERT_TRUE(MagickFromRgb(rgb, 40, 24, "-colorspace CMYK", cmyk));
    // Makes sure that the file really is CMYK; otherwise the refusal below would prove nothing.
    ASSERT_EQ(MagickIdentify(cmyk, "%[colorspace]"), "CMYK");
    EXPECT_EQ(ReadCode(ReadFileBytes(cmyk)), 6);
}

}  // namespace
}  // namespace jpegfilestest
