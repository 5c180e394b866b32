/*
 * Tests the PNG reader on files made by calling libpng directly, and the PNG writer by reading its
 * output back. MakePng builds a file, ReadPng decodes it into a TRead, and ReadCode reduces a read
 * to its error code, with 0 for success. FindChunk and FixCrc serve the tests that patch files:
 * one finds a chunk, the other renews its checksum after a change. WatchAllocations and
 * StopWatching enclose a series of reads and report the largest allocation where the address
 * sanitizer is present. The last test exchanges files with ImageMagick.
 */
#include "files/PngFiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "core/Streams.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "support/BytesStream.h"
#include "support/ImageTools.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace pngfilestest {
namespace {

// A PNG made with libpng directly: Rows holds the rows as libpng takes them
// (packed below 8 bits, 16-bit samples big-endian, alpha included).
std::vector<std::uint8_t> MakePng(int w, int h, int type, int depth, const std::vector<std::uint8_t>& rows,
                                  int paletteEntries = 0, bool interlaced = false, int level = 6) {
    std::vector<std::uint8_t> out;
    // No error handler is installed and no jump target set, so an error inside libpng ends the
    // process. Callers may pass only combinations of type and depth that libpng accepts.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over its output in pieces; the callback gets the vector back through the io
    // pointer and appends to it.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, std::size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entry 1 is (40, 235, 7); the reader test looks for that 40. From entry 7 on the red value
    // wraps: 280 is stored as 24.
    std::vector<png_color> colours;
    for (int i = 0; i < paletteEntries; ++i)
        colours.push_back({png_byte(i * 40), png_byte(255 - i * 20), png_byte(i * 7)});
    if (paletteEntries) png_set_PLTE(png, info, colours.data(), paletteEntries);
    // Level 0 stores the pixels uncompressed, which lets the damage test patch them in place. The
    // level has to be set before any image data is written.
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // The row length comes from the data, so rows must hold h rows of equal length. The 1-bit case
    // of 3 × 2 pixels passes two bytes, one for each row.
    const std::size_t rowBytes = rows.size() / std::size_t(h);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) pointers.push_back(const_cast<png_bytep>(rows.data() + y * rowBytes));
    // Takes whole rows for interlaced files too; libpng splits them into the Adam7 passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Depth and Type describe the file, not the array: a 2-bit grey file gives Depth 2 with a dtUInt8
// image.
struct TRead {
    Owned Image{TArray()};
    Owned Palette{TArray()};
    std::int32_t Depth = 0, Type = 0;
};

void ReadPng(const std::vector<std::uint8_t>& bytes, TRead& out) {
    TBytesStream s(bytes);
    TReadPng r(&s);
    r.Identify();
    r.ReadData();
    out.Image.a = r.Image();
    out.Palette.a = r.Palette();
    out.Depth = r.BitDepth();
    out.Type = r.ColorType();
}

// Only EPngError is turned into a code. Any other exception leaves the function, so a test
// expecting a code fails on it.
std::int32_t ReadCode(const std::vector<std::uint8_t>& bytes) {
    try {
        TRead r;
        ReadPng(bytes, r);
    } catch (const EPngError& e) {
        return e.Code();
    }
    return 0;
}

TEST(TReadPng, EveryColourTypeAndDepthAsTheTableSays) {
    struct TCase {
        const char* What;
        int Type, Depth, Entries;
        std::vector<std::uint8_t> Rows;  // 3 × 2 pixels
        TDataType Image;
        std::vector<std::uint8_t> Values;
    };
    // Samples are packed from the top bit down: 0xA0 starts with 101 and gives 1, 0, 1, while 0x1B
    // is 00 01 10 11 and gives 0, 1, 2 with the last pair as padding. The 16-bit samples are
    // big-endian in the file and little-endian in the expected bytes, so 0x12, 0x34 becomes 0x34,
    // 0x12.
    const std::vector<TCase> cases = {
        {"1-bit grey", 0, 1, 0, {0xA0, 0x40}, dtUInt1, {1, 0, 1, 0, 1, 0}},
        {"2-bit grey", 0, 2, 0, {0x1B, 0xE4}, dtUInt8, {0, 1, 2, 3, 2, 1}},
        {"4-bit grey up to 15", 0, 4, 0, {0x0F, 0x70, 0xF1, 0x20}, dtUInt8, {0, 15, 7, 15, 1, 2}},
        {"8-bit grey", 0, 8, 0, {1, 2, 3, 4, 5, 6}, dtUInt8, {1, 2, 3, 4, 5, 6}},
        {"16-bit grey", 0, 16, 0, {0x12, 0x34, 0, 1, 0xFF, 0xFF, 1, 0, 0, 0, 0xAB, 0xCD}, dtUInt16,
         {0x34, 0x12, 1, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0xCD, 0xAB}},
        {"grey and alpha", 4, 8, 0, {1, 99, 2, 99, 3, 99, 4, 99, 5, 99, 6, 99}, dtUInt8, {1, 2, 3, 4, 5, 6}},
        {"1-bit palette", 3, 1, 2, {0x40, 0x80}, dtUInt1, {0, 1, 0, 1, 0, 0}},
        {"2-bit palette", 3, 2, 4, {0x1B, 0xE4}, dtUInt8, {0, 1, 2, 3, 2, 1}},
        {"4-bit palette", 3, 4, 11, {0x12, 0xA0, 0x34, 0x50}, dtUInt8, {1, 2, 10, 3, 4, 5}},
        {"8-bit palette", 3, 8, 5, {0, 1, 2, 3, 4, 0}, dtUInt8, {0, 1, 2, 3, 4, 0}},
        {"RGB", 2, 8, 0, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         dtColor8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"RGBA without its alpha", 6, 8, 0, {1, 2, 3, 0, 4, 5, 6, 9, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0},
         dtColor8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const TCase& c : cases) {
        // The interlaced file has to give the same pixels, so both passes share one set of
        // expected values.
        for (bool interlaced : {false, true}) {
            TRead r;
            ASSERT_NO_THROW(ReadPng(MakePng(3, 2, c.Type, c.Depth, c.Rows, c.Entries, interlaced), r)) << c.What;
            EXPECT_EQ(r.Image.a.DataType(), c.Image) << c.What;
            EXPECT_EQ(r.Image.Bytes(), c.Values) << c.What << (interlaced ? " interlaced" : "");
            EXPECT_EQ(r.Depth, c.Depth);
            EXPECT_EQ(r.Type, c.Type);
            // a palette image keeps its palette at every depth
            EXPECT_EQ(r.Palette.a.XSize(), c.Entries) << c.What;
            // Every palette case has at least two entries, so byte 3, the red of entry 1, exists.
            if (c.Entries) {
                EXPECT_EQ(r.Palette.Bytes()[3], 40) << c.What;
            }
        }
    }
    // 16-bit RGB: high × 256 + low per sample
    TRead r;
    ReadPng(MakePng(1, 1, 2, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), r);
    ASSERT_EQ(r.Image.a.DataType(), dtColor16);
    EXPECT_EQ(r.Image.p()[0], 0x1234);
    EXPECT_EQ(r.Image.p()[2], 0x9ABC);
}

TEST(TWritePng, ChoosesTheTypeAndLeavesTheCallersImage) {
    Owned bits(dtUInt1, 1, 10, 3), grey(dtUInt8, 1, 5, 4), colour(dtColor8, 1, 4, 3), table(dtColor8, 1, 256);
    for (int i = 0; i < 30; ++i) bits.b()[i] = std::uint8_t(i % 4 == 0 ? 5 : 0);  // any non-zero is 1
    for (int i = 0; i < 20; ++i) grey.b()[i] = std::uint8_t(i * 13);
    for (int i = 0; i < 36; ++i) colour.b()[i] = std::uint8_t(i * 7);
    // Entry k is (255 - k) in all three channels, the reverse of a grey ramp, so a palette that is
    // lost or replaced by a plain ramp is noticed.
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(255 - i / 3);
    // Kept to compare at the end: the writer works on the caller's own array, and changing it in
    // place would go unseen in the file comparison.
    const std::vector<std::uint8_t> before = colour.Bytes();
    struct TCase {
        const Owned* Image;
        const Owned* Table;
        std::int32_t Type, Depth;
    };
    // The same grey image appears twice. Without a table it has to become type 0, grey, and with
    // one type 3, palette.
    for (const TCase& c : {TCase{&bits, nullptr, 0, 1}, TCase{&grey, nullptr, 0, 8}, TCase{&grey, &table, 3, 8},
                           TCase{&colour, nullptr, 2, 8}}) {
        TRead r;
        ReadPng(WrittenBytes<TWritePng>(c.Image->a, c.Table ? c.Table->a : TArray()), r);
        EXPECT_EQ(r.Type, c.Type);
        EXPECT_EQ(r.Depth, c.Depth);
        // Bilevel images are compared by meaning, not by bytes: the source holds 5 where the file
        // gives back 1.
        if (c.Image == &bits)
            for (int i = 0; i < 30; ++i) EXPECT_EQ(r.Image.b()[i], i % 4 == 0 ? 1 : 0);
        else
            EXPECT_EQ(r.Image.Bytes(), c.Image->Bytes());
        if (c.Table) {
            EXPECT_EQ(r.Palette.Bytes(), c.Table->Bytes());
        }
    }
    EXPECT_EQ(colour.Bytes(), before);

    // a table shorter than the values used: every value gets an entry, black beyond
    Owned four(dtColor8, 1, 4);
    std::memset(four.b(), 200, 12);
    TRead r;
    ReadPng(WrittenBytes<TWritePng>(grey.a, four.a), r);
    ASSERT_EQ(r.Palette.a.XSize(), 248);  // the largest value is 19 × 13
    // Entry 3 is the last one the caller supplied and entry 4 the first that the writer had to
    // add.
    EXPECT_EQ(r.Palette.b()[3 * 3], 200);
    EXPECT_EQ(r.Palette.b()[3 * 4], 0);

    // what PNG cannot hold
    Owned words(dtUInt16, 1, 4, 4), two(dtUInt8, 2, 4, 4);
    // 16-bit and two-channel images are refused on writing, although the reader accepts 16-bit
    // files. The empty stream shows that the check comes before the signature is written.
    for (const Owned* o : {&words, &two}) {
        TBufferStream s;
        TWritePng w(&s);
        w.SetImage(o->a);
        try {
            w.WriteAll();
            ADD_FAILURE() << "written";
        } catch (const EPngError& e) {
            EXPECT_EQ(e.Code(), 38);
        }
        EXPECT_EQ(s.Size(), 0);
    }
    SetPngCompression(0);
    const std::size_t stored = WrittenBytes<TWritePng>(grey.a).size();
    SetPngCompression(9);
    EXPECT_LT(WrittenBytes<TWritePng>(grey.a).size(), stored);
    // The level is a global setting, so the default is put back for the tests that follow.
    SetPngCompression(DefaultPngCompression);
}

// Sets the CRC of the chunk at `at` (its length field) after changing it.
void FixCrc(std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t length = std::uint32_t(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    // The CRC covers the four type bytes and the data but not the length field, hence the start at
    // 4 and the size length + 4.
    const std::uint32_t crc = std::uint32_t(crc32(0, b.data() + at + 4, length + 4));
    // The CRC stands behind the data, highest byte first. An IHDR chunk has 13 data bytes, so its
    // CRC begins at + 21.
    for (int i = 0; i < 4; ++i) b[at + 8 + length + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
}

// Gives the position of the chunk's length field, or 0 when there is none; 0 cannot be a real
// position, because the signature takes the first 8 bytes.
std::size_t FindChunk(const std::vector<std::uint8_t>& b, const char* type) {
    for (std::size_t at = 8; at + 8 <= b.size();) {
        if (std::memcmp(b.data() + at + 4, type, 4) == 0) return at;
        // Length, type and CRC take 12 bytes besides the data. From IHDR at 8 the next chunk is at
        // 8 + 12 + 13 = 33.
        at += 12 + std::size_t(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    }
    return 0;
}

TEST(TReadPng, DamagedFilesRaiseCode3) {
    // stored (level 0) deflate data: the filter bytes lie open
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6};
    // Offsets into this file: 8 bytes of chunk header, 2 of zlib header and 5 of stored block
    // header come before the first filter byte, so it lies at idat + 15. Two rows of one filter
    // byte and three pixels make 8 bytes.
    const std::vector<std::uint8_t> good = MakePng(3, 2, 0, 8, rows, 0, false, 0);
    const std::size_t idat = FindChunk(good, "IDAT"), ihdr = FindChunk(good, "IHDR");
    ASSERT_NE(idat, 0u);
    std::vector<std::uint8_t> crc = good;
    crc[idat + 8 + 7 + 1] ^= 0x55;  // a pixel: the CRC no longer fits
    std::vector<std::uint8_t> filter = good;
    filter[idat + 8 + 7] = 9;  // no such filter; CRC and Adler-32 made to fit
    const std::uint32_t adler = std::uint32_t(adler32(0, filter.data() + idat + 8 + 7, 8));
    for (int i = 0; i < 4; ++i) filter[idat + 8 + 7 + 8 + std::size_t(i)] = std::uint8_t(adler >> (24 - 8 * i));
    // Comes after the other changes to this chunk, because the CRC covers them all.
    FixCrc(filter, idat);
    std::vector<std::uint8_t> noHeader(good.begin(), good.begin() + 8);
    // IHDR takes 25 bytes, 12 of framing and 13 of data; what follows it is joined straight to the
    // signature.
    noHeader.insert(noHeader.end(), good.begin() + std::ptrdiff_t(ihdr + 25), good.end());
    std::vector<std::uint8_t> bomb = MakePng(64, 64, 0, 8, std::vector<std::uint8_t>(64 * 64, 0));
    // Width and height are the first two four-byte fields of IHDR. 64 is 00 00 00 40 and becomes
    // 00 0F 00 40, which is 983104.
    for (int i = 0; i < 2; ++i) bomb[ihdr + 8 + std::size_t(4 * i)] = 0x00, bomb[ihdr + 9 + std::size_t(4 * i)] = 0x0F;
    FixCrc(bomb, ihdr);  // about 983040 × 983040 from a few hundred bytes
    std::vector<std::uint8_t> sixteenPalette = good;
    // Depth and colour type follow the two sizes, at 16 and 17. PNG allows palette images at most
    // 8 bits, so this pair is invalid while the CRC fits.
    sixteenPalette[ihdr + 16] = 16, sixteenPalette[ihdr + 17] = 3;
    FixCrc(sixteenPalette, ihdr);
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
    };
    const std::vector<TCase> cases = {
        {"empty", {}},
        {"no PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
        {"CRC error", crc},
        {"bad filter type", filter},
        {"missing IHDR", noHeader},
        {"cut in the image data", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(idat + 12))},
        {"cut before IEND", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(idat))},
        {"far larger than its file", bomb},
        {"16-bit palette", sixteenPalette},
    };
    // The undamaged file has to read well first; otherwise the cases below could fail for a reason
    // they do not share with their names.
    ASSERT_EQ(ReadCode(good), 0);
    for (const TCase& c : cases) EXPECT_EQ(ReadCode(c.Bytes), 3) << c.What;
}

// The largest single allocation of the process while it is watched (the
// address sanitizer's hooks; unknown without that sanitizer).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
// Both variables are atomic because the hooks run on whichever thread allocates.
std::atomic<std::size_t> GLargest{0};
std::atomic<bool> GWatching{false};
// The hooks are installed once for the process, through the static, while each call starts a new
// measurement. Returns whether they are in place.
bool WatchAllocations() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, std::size_t n) {
            // Runs inside the allocator, so it may do nothing that allocates memory itself.
            if (GWatching.load(std::memory_order_relaxed) && n > GLargest.load(std::memory_order_relaxed)) GLargest = n;
        },
        [](const volatile void*) {});
    // Cleared before watching is switched on, so that the result holds nothing from an earlier
    // measurement.
    GLargest = 0;
    GWatching = true;
    return installed;
}
std::size_t StopWatching() {
    GWatching = false;
    return GLargest;
}
#else
// Without the sanitizer the false result tells the test to leave out its size check.
bool WatchAllocations() { return false; }
std::size_t StopWatching() { return 0; }
#endif

TEST(TReadPng, AChunkClaimingGigabytesAllocatesNothingForIt) {
    const std::vector<std::uint8_t> good = MakePng(3, 2, 0, 8, {1, 2, 3, 4, 5, 6});
    const std::size_t idat = FindChunk(good, "IDAT");
    ASSERT_NE(idat, 0u);
    // a chunk whose length claims 2 GB, in front of the image data, with 20 bytes of it
    auto claiming = [&](const char* name) {
        std::vector<std::uint8_t> f(good.begin(), good.begin() + std::ptrdiff_t(idat));
        // 0x7FFFFFF0 is 2147483632, just below the largest length PNG allows, 2^31 - 1. The length
        // is thus valid in itself, and only the missing data gives the chunk away.
        f.insert(f.end(), {0x7F, 0xFF, 0xFF, 0xF0});
        f.insert(f.end(), name, name + 4);
        f.insert(f.end(), 20, 'x');
        return f;
    };
    // the same chunks in their true size are passed over
    auto small = [&](const char* name) {
        std::vector<std::uint8_t> f(good.begin(), good.begin() + std::ptrdiff_t(idat));
        const std::size_t at = f.size();
        // Six data bytes follow the type, and the four zeros after them only keep room for the CRC
        // that FixCrc fills in.
        f.insert(f.end(), {0, 0, 0, 6});
        f.insert(f.end(), name, name + 4);
        f.insert(f.end(), {'a', 0, 'b', 'c', 'd', 'e', 0, 0, 0, 0});
        FixCrc(f, at);
        f.insert(f.end(), good.begin() + std::ptrdiff_t(idat), good.end());
        return f;
    };
    const bool watched = WatchAllocations();
    // All these names begin with a small letter, which marks a chunk a reader may pass over. teSt
    // is no standard chunk and stands for the unknown ones.
    for (const char* name : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "iCCP", "eXIf", "teSt"}) {
        EXPECT_EQ(ReadCode(claiming(name)), 3) << name;
        EXPECT_EQ(ReadCode(small(name)), 0) << name;
    }
    const std::size_t largest = StopWatching();
    // The skip comes after the loop, so the error codes are checked in builds without the
    // sanitizer as well.
    if (!watched) GTEST_SKIP() << "allocations are seen only under the address sanitizer";
    // The limit is 16 MB: room for the reader's ordinary buffers, but far below the 2 GB that the
    // chunks claim.
    EXPECT_LT(largest, std::size_t(16) << 20);
}

TEST(PngFiles, ImageMagickReadsOursAndWeReadItsFiles) {
    if (!HaveImageMagick()) GTEST_SKIP() << "imagemagick is not installed (scripts/install-deps.sh)";
    TTempFolder dir;
    // 13 is no multiple of 8, so a bilevel row ends in a partly used byte: 13 pixels take two
    // bytes with three bits left over.
    const std::int32_t w = 13, h = 7;
    Owned bits(dtUInt1, 1, w, h), grey(dtUInt8, 1, w, h), colour(dtColor8, 1, w, h), table(dtColor8, 1, 256);
    for (std::int64_t i = 0; i < w * h; ++i) {
        bits.b()[i] = std::uint8_t(i % 3 == 0);
        grey.b()[i] = std::uint8_t(i * 11);
        // The channels rise by 10, 15 and 20 for each pixel and wrap at 256, so pixel 1 is (10,
        // 15, 20) and no two channels run alike.
        for (int c = 0; c < 3; ++c) colour.b()[3 * i + c] = std::uint8_t(i * (c + 2) * 5);
    }
    for (int i = 0; i < 768; ++i) table.b()[i] = std::uint8_t(i * 3);
    struct TOurs {
        const Owned* Image;
        const Owned* Table;
        const char* Identified;
    };
    int n = 0;
    for (const TOurs& o : {TOurs{&bits, nullptr, "13 7 1 Gray"}, TOurs{&grey, nullptr, "13 7 8 Gray"},
                           TOurs{&grey, &table, "13 7 8 sRGB"}, TOurs{&colour, nullptr, "13 7 8 sRGB"}}) {
        const std::string name = dir.File("ours" + std::to_string(n++) + ".png");
        WriteFileBytes(name, WrittenBytes<TWritePng>(o.Image->a, o.Table ? o.Table->a : TArray()));
        EXPECT_EQ(MagickIdentify(name, "%w %h %[bit-depth] %[colorspace]"), o.Identified) << name;
        const std::string ref = name + ".ref.rgb";
        WriteFileBytes(ref, ArrayRgb(o.Image->a, o.Table ? o.Table->a : TArray()));
        // The AE metric counts the pixels that differ, so 0 means an exact match. The reference is
        // raw RGB without a header, which is why size and depth are given.
        const TToolRun cmp =
            RunTool("compare -quiet -metric AE " + ShellWord(name) + " -size 13x7 -depth 8 " + ShellWord("rgb:" + ref) + " null:");
        EXPECT_EQ(cmp.Output, "0") << name;
    }
    // ImageMagick's files: every colour type and depth, interlaced too
    std::vector<std::uint8_t> rgb = colour.Bytes(), few(rgb.size());
    // Leaves just three colours, (0, 1, 2), (100, 101, 102) and (200, 201, 202), few enough for a
    // palette below 8 bits.
    for (std::size_t i = 0; i < few.size(); ++i) few[i] = std::uint8_t((i / 3) % 3 * 100 + i % 3);
    struct TMade {
        const char* Name;
        const std::vector<std::uint8_t>* Source;
        const char* Options;
        TDataType Type;
    };
    // The prefix before the colon tells ImageMagick which kind of PNG to write. Files with alpha
    // expect the same element types as those without, since the reader drops it.
    const TMade made[] = {
        {"PNG8:pal8.png", &rgb, "", dtUInt8},
        {"PNG8:pal2.png", &few, "", dtUInt8},
        {"PNG24:rgb.png", &rgb, "", dtColor8},
        {"PNG32:rgba.png", &rgb, "-alpha on", dtColor8},
        {"PNG48:rgb16.png", &rgb, "", dtColor16},
        {"PNG64:rgba16.png", &rgb, "-alpha on", dtColor16},
        {"PNG:grey1.png", &rgb, "-colorspace Gray -threshold 50% -type Bilevel -define png:bit-depth=1", dtUInt1},
        {"PNG:grey4.png", &rgb, "-colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0", dtUInt8},
        {"PNG:grey8.png", &rgb, "-colorspace Gray -define png:color-type=0", dtUInt8},
        {"PNG:grey16.png", &rgb, "-colorspace Gray -depth 16 -define png:color-type=0", dtUInt16},
        {"PNG:greya.png", &rgb, "-colorspace Gray -alpha on -define png:color-type=4", dtUInt8},
        {"PNG24:interlaced.png", &rgb, "-interlace PNG", dtColor8},
        {"PNG8:interlaced8.png", &rgb, "-interlace PNG", dtUInt8},
    };
    for (const TMade& m : made) {
        // Splits off the prefix with its colon: PNG8:pal8.png gives PNG8: and pal8.png. It has to
        // stand before the whole path again when ImageMagick writes the file.
        const std::string name = m.Name, prefix = name.substr(0, name.find(':') + 1);
        const std::string file = dir.File(name.substr(prefix.size()));
        ASSERT_TRUE(MagickFromRgb(*m.Source, w, h, m.Options, prefix + file)) << m.Name;
        TRead r;
        ReadPng(ReadFileBytes(file), r);
        ASSERT_EQ(r.Image.a.DataType(), m.Type) << m.Name;
        // Compared through a raw 16-bit dump, because the 8-bit RGB used for the other files would
        // hide errors in the low byte. Least significant byte first matches the array's bytes in
        // memory.
        if (m.Type == dtColor16 || m.Type == dtUInt16) {
            // the 16-bit values themselves
            const TToolRun raw = RunTool("convert -quiet " + ShellWord(file) + " -depth 16 -endian LSB " +
                                         ShellWord((m.Type == dtUInt16 ? "gray:" : "rgb:") + file + ".raw"));
            ASSERT_EQ(raw.Status, 0) << raw.Output;
            EXPECT_EQ(r.Image.Bytes(), ReadFileBytes(file + ".raw")) << m.Name;
        } else if (m.Type == dtUInt8 && r.Palette.a.IsNull() && r.Depth < 8) {
            // grey below 8 bits: raw values, ImageMagick scales them to 8 bits
            const std::vector<std::uint8_t> theirs = MagickRgb(file);
            for (std::int64_t i = 0; i < w * h; ++i)
                EXPECT_EQ(r.Image.b()[i] * (255 / ((1 << r.Depth) - 1)), theirs[std::size_t(3 * i)]) << m.Name << " " << i;
        } else {
            // Palette and bilevel images are expanded to RGB here, so the order of ImageMagick's
            // palette entries does not matter.
            EXPECT_EQ(ArrayRgb(r.Image.a, r.Palette.a), MagickRgb(file)) << m.Name;
        }
    }
}

}  // namespace
}  // namespace pngfilestest
