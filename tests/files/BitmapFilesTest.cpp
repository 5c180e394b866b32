/*
 * Checks the bitmap writer and reader against exact bytes, hand-built files and ImageMagick.
 * WriteFile sends an image through the factory into a temporary file and hands back its bytes, and
 * ReadBytes turns bytes into an image and palette, either through a file or from memory without
 * the 14-byte file header. THandMade builds inputs such as run-length data, odd data offsets and
 * top-down rows. Refusals are compared by the code carried in EBitmapError, with 0 standing for
 * success. The ImageMagick test runs in both directions and is skipped where the tool is absent.
 */
#include "files/BitmapFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Streams.h"
#include "files/FileErrors.h"
#include "files/FormatUtils.h"
#include "support/BytesStream.h"
#include "support/ImageTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace {

// Reads little-endian, and at() throws when the offset runs past the end instead of reading stray
// memory. The top byte is widened before its shift, because a byte of 128 or more shifted by 24
// would not fit a signed int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b.at(at) | b.at(at + 1) << 8); }

// Writes through the factory into a file (with the file header) and returns its bytes.
std::vector<std::uint8_t> WriteFile(const TTempFolder& dir, const std::string& name, const TArray& image,
                                    const TArray& palette = TArray()) {
    auto stream = OpenWriteStream(ffBitmap, dir.File(name));
    // The writer gets a plain pointer to the stream, so the stream has to outlive it. That is why
    // the writer is reset before Commit, and why the file is read back only after Commit.
    auto writer = CreateImageWriter(ffBitmap, stream.get());
    writer->SetImage(image);
    writer->SetPalette(palette);
    writer->WriteAll();
    writer.reset();
    stream->Commit();
    return ReadFileBytes(dir.File(name));
}

// Writes into memory (the clipboard's form, without file header).
struct TRead {
    // Both start as default arrays, and ReadBytes assigns over them without looking at the old
    // content, so each read in these tests takes a fresh TRead.
    Owned Image{TArray()};
    Owned Palette{TArray()};
};

// Reads from memory (no file header) or from a file of the bytes.
void ReadBytes(const std::vector<std::uint8_t>& bytes, TRead& out, const TTempFolder* dir = nullptr) {
    // The folder argument selects the form: with one, the bytes must begin with the file header
    // and pass through OpenReadStream; without one, they must begin with the info header. The same
    // in.bmp is overwritten at each call. The reader is declared after the stream and is therefore
    // destroyed first.
    std::unique_ptr<TStream> stream;
    if (dir) {
        WriteFileBytes(dir->File("in.bmp"), bytes);
        stream = OpenReadStream(ffBitmap, dir->File("in.bmp"));
    } else {
        stream = std::make_unique<TBytesStream>(bytes);
    }
    auto reader = CreateImageReader(ffBitmap, stream.get());
    reader->Identify();
    reader->ReadData();
    out.Image.a = reader->Image();
    out.Palette.a = reader->Palette();
}

// Gives 0 when the read succeeds. Only EBitmapError is turned into a code; an exception of another
// type leaves the function and fails the test.
std::int32_t ReadCode(const std::vector<std::uint8_t>& bytes, const TTempFolder* dir) {
    try {
        TRead r;
        ReadBytes(bytes, r, dir);
    } catch (const EBitmapError& e) {
        return e.Code();
    }
    return 0;
}

// A bitmap file built by hand: file header, 40-byte info header, table, data.
struct THandMade {
    std::vector<std::uint8_t> B;
    void U16(std::uint16_t v) { B.push_back(std::uint8_t(v)), B.push_back(std::uint8_t(v >> 8)); }
    // Inside the struct these names hide the free U16 and U32, so the same spelling appends here
    // and reads elsewhere. The low half goes first, giving little-endian order.
    void U32(std::uint32_t v) { U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16)); }
    void Bytes(std::initializer_list<int> v) {
        for (int x : v) B.push_back(std::uint8_t(x));
    }
    // Headers of a w × h bitmap; offset 0 puts the data right after the table.
    THandMade(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression,
              std::uint32_t colorsUsed, std::int32_t tableEntries, std::uint32_t offset = 0) {
        U16(BitmapSignature);
        U32(0);
        U32(0);
        // 54 is 14 + 40 header bytes and a table entry takes 4, so 256 entries put the data at 54
        // + 1024 = 1078.
        U32(offset ? offset : 54 + 4 * tableEntries);
        U32(40);
        U32(std::uint32_t(w));
        // A negative height is stored as two's complement: -2 becomes 0xFFFFFFFE.
        U32(std::uint32_t(h));
        U16(1);
        U16(bits);
        U32(compression);
        U32(0), U32(0), U32(0);
        // Independent of tableEntries: colorsUsed may be 0 while a full table of 256 entries still
        // follows.
        U32(colorsUsed);
        U32(0);
        // Entry 1 is stored as 10, 20, 30 and so has to come back as 30, 20, 10 in the red-first
        // palette.
        for (int i = 0; i < tableEntries; ++i) Bytes({i * 10 % 256, i * 20 % 256, i * 30 % 256, 0});  // b, g, r
    }
};

TEST(TWriteBitmap, ColourImageIsWrittenToTheByte) {
    TTempFolder dir;
    Owned image(dtColor8, 1, 3, 2);
    for (int i = 0; i < 18; ++i) image.b()[i] = std::uint8_t(i + 1);
    const std::vector<std::uint8_t> f = WriteFile(dir, "c.bmp", image.a);
    // 54 header bytes plus two rows of 12: three pixels take 9 bytes, rounded up to a multiple of
    // 4.
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(U16(f, 0), 0x4D42);
    EXPECT_EQ(U32(f, 2), 78u);
    EXPECT_EQ(U32(f, 6), 0u);
    EXPECT_EQ(U32(f, 10), 54u);
    const std::uint32_t info[] = {40, 3, 2};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(U32(f, 14 + 4 * i), info[i]);
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), 24);
    // Covers the six fields from compression to important colours, which are all zero for
    // uncompressed 24-bit data.
    for (std::size_t at = 30; at < 54; at += 4) EXPECT_EQ(U32(f, at), 0u) << at;
    // bottom row first, blue first, 9 bytes and 3 zeros a row
    const std::vector<std::uint8_t> rows = {12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,
                                            3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 54, f.end()), rows);
    EXPECT_EQ(image.b()[0], 1);  // the caller's image is unchanged

    // the clipboard's form lacks the file header and reads back the same
    const std::vector<std::uint8_t> m = WrittenBytes<TWriteBitmap>(image.a);
    EXPECT_EQ(m, std::vector<std::uint8_t>(f.begin() + 14, f.end()));
    // The null pointer comes first and reads m from memory; the folder then reads f through a
    // file.
    for (const TTempFolder* where : {static_cast<const TTempFolder*>(nullptr), static_cast<const TTempFolder*>(&dir)}) {
        TRead r;
        ReadBytes(where ? f : m, r, where);
        EXPECT_EQ(r.Image.a.DataType(), dtColor8);
        EXPECT_EQ(r.Image.Bytes(), image.Bytes());
        EXPECT_TRUE(r.Palette.a.IsNull());
    }
}

TEST(TWriteBitmap, BilevelAndGreyImagesTakeTheirTables) {
    TTempFolder dir;
    Owned bits(dtUInt1, 1, 10, 3);
    for (int i = 0; i < 30; ++i) bits.b()[i] = std::uint8_t(i % 3 == 0 ? 7 : 0);  // any non-zero is 1
    const std::vector<std::uint8_t> f = WriteFile(dir, "b.bmp", bits.a);
    // 62 is 14 + 40 + two table entries of 4 bytes. Ten pixels need 2 bytes, padded to 4 in each
    // of the three rows.
    ASSERT_EQ(f.size(), 62u + 3 * 4);
    EXPECT_EQ(U32(f, 10), 62u);
    EXPECT_EQ(U16(f, 28), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 54, f.begin() + 62),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    // the bottom row (pixels 20..29: 21, 24, 27 set) packed most significant bit first
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 62, f.begin() + 66), (std::vector<std::uint8_t>{0x49, 0x00, 0, 0}));
    TRead r;
    ReadBytes(f, r, &dir);
    ASSERT_EQ(r.Image.a.DataType(), dtUInt1);
    // The 7s come back as 1, since one bit per pixel keeps only whether a value was zero.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(r.Image.b()[i], i % 3 == 0 ? 1 : 0) << i;
    EXPECT_EQ(r.Palette.a.XSize(), 2);

    Owned grey(dtUInt8, 1, 5, 2);
    for (int i = 0; i < 10; ++i) grey.b()[i] = std::uint8_t(25 * i);
    const std::vector<std::uint8_t> g = WriteFile(dir, "g.bmp", grey.a);
    // A 256-entry table ends at 54 + 1024 = 1078, and each row of 5 pixels is padded to 8 bytes.
    EXPECT_EQ(g.size(), 1078u + 2 * 8);
    EXPECT_EQ(U32(g, 10), 1078u);
    EXPECT_EQ(U32(g, 54 + 4 * 200), 0x00C8C8C8u);  // the grey ramp
    Owned table(dtColor8, 1, 256);
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(i * 7);
    TRead t;
    // With a table of its own the image keeps its values as indices, and the table returns in
    // place of the grey ramp.
    ReadBytes(WriteFile(dir, "t.bmp", grey.a, table.a), t, &dir);
    EXPECT_EQ(t.Image.Bytes(), grey.Bytes());
    EXPECT_EQ(t.Palette.Bytes(), table.Bytes());
}

TEST(TWriteBitmap, RefusesWhatABitmapCannotHold) {
    TBufferStream s;
    // Each call gets a new writer, so no image or palette carries over from one case to the next.
    // The stream is shared and its memory is released once at the end.
    auto code = [&](auto&& f) {
        try {
            TWriteBitmap w(&s);
            f(w);
        } catch (const EBitmapError& e) {
            return e.Code();
        }
        return 0;
    };
    Owned grey(dtUInt8, 1, 4, 4), words(dtUInt16, 1, 4, 4), rgb(dtUInt8, 3, 4, 4), table16(dtColor8, 1, 16);
    Owned bits(dtUInt1, 1, 4, 4), table2(dtColor8, 1, 2);
    // The comma operator runs the calls from left to right, so the image is set before the
    // palette. A 16-entry table is refused for 8-bit as well as for bilevel images, while two
    // entries suit a bilevel one.
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(grey.a), w.SetPalette(table16.a); }), 2);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(bits.a), w.SetPalette(table16.a); }), 2);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(bits.a), w.SetPalette(table2.a), w.WriteAll(); }), 0);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(words.a); }), 30);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(rgb.a); }), 30);
    // A palette given before an image is refused with the same code as WriteAll without an image.
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetPalette(table16.a); }), 2);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.WriteAll(); }), 2);
    // The template describes a 4 × 4 image but has no pixel memory, so there is nothing to write
    // even though its type is acceptable.
    TArray noMemory = TArray::CreateTemplate(dtUInt8, 1, 4, 4);
    EXPECT_EQ(code([&](TWriteBitmap& w) { w.SetImage(noMemory), w.WriteAll(); }), 2);
    s.FreeMemory();
}

TEST(TReadBitmap, ReadsShortTablesDataOffsetsAndTopDownRows) {
    TTempFolder dir;
    // 4 bits, 3 colours used, the data 6 bytes after the table
    THandMade h(3, 2, 4, 0, 3, 3, 54 + 12 + 6);
    h.Bytes({9, 9, 9, 9, 9, 9});
    h.Bytes({0x12, 0x00, 0, 0});  // bottom row: 1 2 0
    h.Bytes({0x21, 0xF0, 0, 0});  // top row: 2 1 15
    TRead r;
    ReadBytes(h.B, r, &dir);
    ASSERT_EQ(r.Image.a.DataType(), dtUInt8);
    // The high nibble is the left pixel, so 0x21 0xF0 gives 2, 1, 15, and the top row comes first
    // in memory. Index 15 is kept although the table has only 3 entries.
    EXPECT_EQ(r.Image.Bytes(), (std::vector<std::uint8_t>{2, 1, 15, 1, 2, 0}));
    ASSERT_EQ(r.Palette.a.XSize(), 3);
    EXPECT_EQ(r.Palette.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 30, 20, 10, 60, 40, 20}));

    // negative height: the top row comes first
    THandMade top(2, -2, 8, 0, 0, 256);
    // Two 8-bit pixels are padded to 4 bytes in top-down files as well.
    top.Bytes({1, 2, 0, 0, 3, 4, 0, 0});
    TRead t;
    ReadBytes(top.B, t, &dir);
    EXPECT_EQ(t.Image.a.YSize(), 2);
    EXPECT_EQ(t.Image.Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // the OS/2 core header with 3-byte entries
    std::vector<std::uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26 + 3 * 2, 0, 0, 0,  // file header
                                     12, 0, 0, 0, 3, 0, 1, 0, 1, 0, 1, 0,                  // core header
                                     10, 20, 30, 40, 50, 60,                               // b, g, r
                                     0xA0, 0, 0, 0};                                       // 1 0 1
    TRead o;
    ReadBytes(os2, o, &dir);
    EXPECT_EQ(o.Image.a.DataType(), dtUInt1);
    EXPECT_EQ(o.Image.Bytes(), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(o.Palette.Bytes(), (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
}

TEST(TReadBitmap, RunLengthDataStaysInsideTheImage) {
    TTempFolder dir;
    THandMade h(4, 3, 8, 1, 0, 256);
    // Pixels that no code reaches stay 0, such as the fourth of the bottom row. In the middle row
    // only one pixel is left after the literal, so the run of nine writes a single 5 and doesn't
    // spill into the next row. The closing run of 5s comes after the image has ended and leaves no
    // trace.
    h.Bytes({3, 7,          // bottom row: 7 7 7
             0, 0,          // end of line
             0, 3, 1, 2, 3, 0,  // literal 1 2 3 and its pad byte
             9, 5,          // a run past the row's end is cut there
             0, 0,          // end of line
             0, 2, 1, 0,    // delta: one right
             2, 8,          // top row: _ 8 8
             0, 2, 0, 9,    // a delta beyond the last row ends the image
             5, 5});
    TRead r;
    ReadBytes(h.B, r, &dir);
    EXPECT_EQ(r.Image.Bytes(), (std::vector<std::uint8_t>{0, 8, 8, 0, 1, 2, 3, 5, 7, 7, 7, 0}));
    // data ending inside a literal is no error: what is there is taken
    THandMade cut(4, 1, 8, 1, 0, 256);
    // The literal announces 4 pixels but only 2 bytes follow, so the last two pixels stay 0.
    cut.Bytes({0, 4, 1, 2});
    TRead c;
    ReadBytes(cut.B, c, &dir);
    EXPECT_EQ(c.Image.Bytes(), (std::vector<std::uint8_t>{1, 2, 0, 0}));
}

TEST(TReadBitmap, RefusesBadFilesWithTheirCodes) {
    TTempFolder dir;
    Owned image(dtColor8, 1, 3, 2);
    const std::vector<std::uint8_t> good = WriteFile(dir, "g.bmp", image.a);
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        std::int32_t Code;
    };
    // Patches a copy of the good 78-byte file, so each case differs from a readable bitmap only in
    // the named bytes. Offsets count from the file header: 14 header size, 18 width, 22 height, 28
    // bits, 30 compression.
    auto with = [&](std::size_t at, std::initializer_list<int> bytes) {
        std::vector<std::uint8_t> b = good;
        for (int v : bytes) b.at(at++) = std::uint8_t(v);
        return b;
    };
    // 65 bytes remain, of which 11 are pixel data: less than one 12-byte row.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 13);
    // The width becomes 0x7FFFFFFF with only 6 bytes of pixels behind it. The reader has to answer
    // with its code, not attempt an image of that size.
    std::vector<std::uint8_t> huge = with(18, {0xFF, 0xFF, 0xFF, 0x7F});
    huge = std::vector<std::uint8_t>(huge.begin(), huge.begin() + 60);
    // 900 million pixels are claimed by four bytes of run-length data.
    THandMade rle(30000, 30000, 8, 1, 0, 256);
    rle.Bytes({0, 0, 0, 1});
    const std::vector<TCase> cases = {
        {"no BM", with(0, {'M', 'B'}), 3},
        {"empty", {}, 3},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), 3},
        {"header size 20", with(14, {20}), 3},
        {"header size beyond the file", with(14, {0, 0, 1}), 3},
        {"width 0", with(18, {0}), 3},
        {"negative width", with(21, {0x80}), 3},
        {"height 0", with(22, {0, 0, 0, 0}), 3},
        {"smallest height", with(22, {0, 0, 0, 0x80}), 3},
        {"16 bits", with(28, {16}), 5},
        {"32 bits", with(28, {32}), 5},
        {"bit fields", with(30, {3}), 7},
        {"RLE4", with(30, {2}), 7},
        {"truncated rows", truncated, 60},
        {"width beyond the data", huge, 60},
        {"a data offset beyond the file", with(10, {0, 0, 0, 1}), 60},
        {"run-length image far larger than its data", rle.B, 60},
    };
    for (const TCase& c : cases) EXPECT_EQ(ReadCode(c.Bytes, &dir), c.Code) << c.What;
    // 16 bits in the clipboard's form too
    const std::vector<std::uint8_t> sixteen = with(28, {16});
    // Dropping the first 14 bytes leaves the info header at the front, which is what ReadBytes
    // expects when it gets no folder.
    EXPECT_EQ(ReadCode(std::vector<std::uint8_t>(sixteen.begin() + 14, sixteen.end()), nullptr), 5);
}

TEST(BitmapFiles, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!HaveImageMagick()) GTEST_SKIP() << "imagemagick is not installed (scripts/install-deps.sh)";
    TTempFolder dir;
    const std::int32_t w = 13, h = 7;
    Owned rgb(dtColor8, 1, w, h), grey(dtUInt8, 1, w, h), bits(dtUInt1, 1, w, h);
    for (std::int64_t i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c) rgb.b()[3 * i + c] = std::uint8_t(i * (c + 3) * 7);
        grey.b()[i] = std::uint8_t(i * 11);
        bits.b()[i] = std::uint8_t(i % 5 == 0);
    }
    // ours, read by ImageMagick: size, and the same pixels
    for (const Owned* o : {&rgb, &grey, &bits}) {
        const std::string name = dir.File("ours" + std::to_string(o->a.DataType()) + ".bmp");
        // WriteFile puts the folder in front itself, so only the part after the last slash is
        // passed.
        WriteFile(dir, name.substr(name.rfind('/') + 1), o->a);
        EXPECT_EQ(MagickIdentify(name, "%w %h"), "13 7") << name;
        const std::string ref = name + ".ref.rgb";
        WriteFileBytes(ref, ArrayRgb(o->a));
        const TToolRun cmp = RunTool("compare -quiet -metric AE " + ShellWord(name) + " -size 13x7 -depth 8 " +
                                     ShellWord("rgb:" + ref) + " null:");
        // The AE metric counts differing pixels, so "0" means an exact match.
        EXPECT_EQ(cmp.Output, "0") << name;
    }
    // ImageMagick's, read by us: the values it decodes
    std::vector<std::uint8_t> pal(std::size_t(w * h) * 3);
    // Only 11 different colours occur, so reducing to 11 or 200 colours need not merge any of
    // them.
    for (std::int64_t i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) pal[std::size_t(3 * i + c)] = std::uint8_t((i % 11) * 20 + c * 5);
    std::vector<std::uint8_t> two(pal.size());
    // i / 3 is the pixel's index, so all three bytes of a pixel agree: every fourth pixel is white
    // and the others are black.
    for (std::size_t i = 0; i < two.size(); ++i) two[i] = (i / 3) % 4 == 0 ? 255 : 0;
    struct TMade {
        const char* Name;
        const std::vector<std::uint8_t>* Source;
        const char* Options;
        TDataType Type;
    };
    // A null source stands for the true-colour bytes. 4-bit files are expected as dtUInt8 like
    // 8-bit ones; only 1-bit files give dtUInt1.
    const TMade made[] = {
        {"BMP3:m24.bmp", nullptr, "-type TrueColor", dtColor8},
        {"BMP3:m8.bmp", &pal, "-type Palette -colors 200", dtUInt8},
        {"BMP3:m4.bmp", &pal, "-type Palette -colors 11", dtUInt8},
        {"BMP3:m1.bmp", &two, "-type Palette -colors 2", dtUInt1},
        {"BMP3:rle.bmp", &pal, "-type Palette -colors 200 -compress RLE", dtUInt8},
        {"BMP2:os2.bmp", &pal, "-type Palette -colors 200", dtUInt8},
        {"BMP2:os2-4.bmp", &pal, "-type Palette -colors 11", dtUInt8},
        {"BMP:v5.bmp", &pal, "-type Palette -colors 200", dtUInt8},
    };
    const std::vector<std::uint8_t> rgbBytes = rgb.Bytes();
    for (const TMade& m : made) {
        const std::vector<std::uint8_t>& source = m.Source ? *m.Source : rgbBytes;
        // "BMP3:m24.bmp" splits into the format prefix "BMP3:" and the file name; the prefix goes
        // back in front of the full path when ImageMagick writes.
        const std::string name = m.Name, prefix = name.substr(0, name.find(':') + 1);
        const std::string file = dir.File(name.substr(prefix.size()));
        ASSERT_TRUE(MagickFromRgb(source, w, h, m.Options, prefix + file)) << m.Name;
        TRead r;
        ReadBytes(ReadFileBytes(file), r, &dir);
        EXPECT_EQ(r.Image.a.DataType(), m.Type) << m.Name;
        // Colours are compared after the palette is applied, since ImageMagick may order its table
        // as it likes and the indices alone prove nothing.
        EXPECT_EQ(ArrayRgb(r.Image.a, r.Palette.a), MagickRgb(file)) << m.Name;
    }
}

}  // namespace
