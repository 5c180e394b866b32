/*
 * Feeds TIFF files to the reader and checks the image, palette, alpha, tree and page counts, or
 * the error code it refuses them with. The files come from three sources: TTiffBuilder lays them
 * out byte by byte, WriteOurs uses the program's own writer, and tiffcp rewrites some of them as
 * another program would. They all go through ReadTiff, which turns a TIFF error into its number
 * and hands the results to a TRead that frees them. The metadata setting is shared by the whole
 * program, so the test that changes it sets it to true again at its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/FileErrors.h"
#include "files/FileSettings.h"
#include "files/FormatUtils.h"
#include "files/TiffFiles.h"
#include "support/ExternalTools.h"
#include "support/BytesStream.h"
#include "support/OwnedArray.h"
#include "support/TempFolder.h"

namespace tiffreadertest {
namespace {

// ---- a stream over bytes, and files built by hand

// Builds classic TIFF files in either byte order: each IFD has its entries and
// its pixel bytes; StripOffsets without values points at the pixels.
struct TTiffBuilder {
    // Values holds one number per element whatever the type: a text has one per character with its
    // closing zero, and a rational has two, numerator and denominator.
    struct TEntry {
        std::uint16_t Id, Type;
        std::vector<std::uint64_t> Values;
    };
    // Entries are written in the order they stand here. TIFF wants them ascending by id, which
    // GreyIfd sees to.
    struct TIfd {
        std::vector<TEntry> Entries;
        std::vector<std::uint8_t> Pixels;
    };
    // Turns the header, directories and tag values to big-endian. Pixel bytes are copied as given,
    // so 16-bit samples must come already swapped.
    bool Motorola = false;
    std::vector<TIfd> Ifds;
    bool Loop = false;  // the last IFD points back to the first

    // The file as built so far. Append may move the memory, so places in it are kept as offsets
    // and not as pointers.
    std::vector<std::uint8_t> Bytes;
    // Writes the low bytes of v into space that Append has already made. 0x1234 in two bytes
    // becomes 12 34 for Motorola and 34 12 otherwise.
    void Put(std::uint64_t v, int size, std::size_t at) {
        for (int i = 0; i < size; ++i) {
            const int shift = Motorola ? 8 * (size - 1 - i) : 8 * i;
            Bytes[at + std::size_t(i)] = std::uint8_t(v >> shift);
        }
    }
    // Returns the offset where the new zero bytes begin. Fields that are not filled later stay
    // zero, such as the last directory's link, which ends the chain.
    std::size_t Append(std::size_t n) {
        const std::size_t at = Bytes.size();
        Bytes.resize(at + n, 0);
        return at;
    }
    // A rational counts as 4 here because its two halves are put one by one. Types that are not
    // named count as one byte, which suits texts.
    static int Size(std::uint16_t type) { return type == ttShort || type == ttSShort ? 2 : type == ttLong || type == ttSLong ? 4 : type == ttRational ? 4 : 1; }

    // Writes the header, then for each IFD its pixels, its long values and last its directory.
    // Empty StripOffsets are filled in and stay filled, so a builder that is built again keeps the
    // offsets of the first layout. A page exchanged between two builds must therefore have as many
    // pixel bytes and entries as the old one.
    std::vector<std::uint8_t> Build() {
        Bytes.clear();
        Append(8);
        Bytes[0] = Bytes[1] = Motorola ? 'M' : 'I';
        Put(42, 2, 2);
        // The header keeps the offset of the first directory at byte 4. After that, this is the
        // place of the link at the end of the directory written last.
        std::size_t previousLink = 4;
        std::size_t firstIfd = 0;
        for (TIfd& ifd : Ifds) {
            const std::size_t pixels = Append(ifd.Pixels.size());
            std::memcpy(Bytes.data() + pixels, ifd.Pixels.data(), ifd.Pixels.size());
            std::vector<std::size_t> data(ifd.Entries.size(), 0);
            for (std::size_t i = 0; i < ifd.Entries.size(); ++i) {
                TEntry& e = ifd.Entries[i];
                if (e.Id == tagStripOffsets && e.Values.empty()) e.Values = {pixels};
                const int size = Size(e.Type) * (e.Type == ttRational ? 2 : 1);
                const std::size_t count = e.Type == ttRational ? e.Values.size() / 2 : e.Values.size();
                // An entry has room for four bytes. Longer values go elsewhere and the entry holds
                // their offset: two shorts stay inside, four shorts go out. data[i] stays 0 for
                // values kept inside, which is clear because offset 0 belongs to the header.
                if (std::size_t(size) * count > 4) {
                    data[i] = Append(std::size_t(size) * count);
                    for (std::size_t v = 0; v < e.Values.size(); ++v)
                        Put(e.Values[v], Size(e.Type), data[i] + v * std::size_t(Size(e.Type)));
                }
            }
            // TIFF wants directories to begin at an even offset.
            if (Bytes.size() % 2) Append(1);
            // Two bytes for the number of entries, 12 for each entry and 4 for the link: 114 bytes
            // for nine entries.
            const std::size_t at = Append(2 + 12 * ifd.Entries.size() + 4);
            if (!firstIfd) firstIfd = at;
            Put(at, 4, previousLink);
            Put(ifd.Entries.size(), 2, at);
            for (std::size_t i = 0; i < ifd.Entries.size(); ++i) {
                const TEntry& e = ifd.Entries[i];
                const std::size_t entry = at + 2 + 12 * i;
                const std::size_t count = e.Type == ttRational ? e.Values.size() / 2 : e.Values.size();
                Put(e.Id, 2, entry);
                Put(e.Type, 2, entry + 2);
                Put(count, 4, entry + 4);
                // Values kept inside start at the left end of the field in both byte orders, so a
                // Motorola short fills the first two of the four bytes.
                if (data[i])
                    Put(data[i], 4, entry + 8);
                else
                    for (std::size_t v = 0; v < e.Values.size(); ++v)
                        Put(e.Values[v], Size(e.Type), entry + 8 + v * std::size_t(Size(e.Type)));
            }
            previousLink = at + 2 + 12 * ifd.Entries.size();
        }
        if (Loop) Put(firstIfd, 4, previousLink);
        return Bytes;
    }
};

using E = TTiffBuilder::TEntry;

// A grey image of the given bits with its tags (one strip).
TTiffBuilder::TIfd GreyIfd(std::uint32_t w, std::uint32_t h, std::uint16_t bits, std::vector<std::uint8_t> pixels,
                           std::vector<E> more = {}) {
    // The tags are, in order, width, height, bits per sample, compression (1 is none), photometric
    // (1 is black is zero), strip offsets, samples per pixel, rows per strip and strip byte
    // counts.
    TTiffBuilder::TIfd ifd;
    ifd.Entries = {{256, ttLong, {w}}, {257, ttLong, {h}}, {258, ttShort, {bits}}, {259, ttShort, {1}},
                   {262, ttShort, {1}}, {273, ttLong, {}}, {277, ttShort, {1}}, {278, ttLong, {h}},
                   {279, ttLong, {pixels.size()}}};
    // An entry in more takes the place of the one with the same id, so a test can change a single
    // tag. Other ids are added.
    for (const E& e : more) {
        bool replaced = false;
        for (E& old : ifd.Entries)
            if (old.Id == e.Id) {
                old = e;
                replaced = true;
            }
        if (!replaced) ifd.Entries.push_back(e);
    }
    // Besides TIFF's own rule, tests below count on this order when they reach an entry by its
    // position.
    std::sort(ifd.Entries.begin(), ifd.Entries.end(), [](const E& a, const E& b) { return a.Id < b.Id; });
    ifd.Pixels = std::move(pixels);
    return ifd;
}

std::vector<std::uint8_t> OneImage(TTiffBuilder::TIfd ifd, bool motorola = false) {
    TTiffBuilder b;
    b.Motorola = motorola;
    b.Ifds.push_back(std::move(ifd));
    return b.Build();
}

// Owns what the reader made and frees it at the end. It must not be copied, since both copies
// would free the same data. After a refused file the same calls run on empty arrays and a null
// tree.
struct TRead {
    TArray Image, Palette, Alpha;
    PXmlNode Tree = nullptr;
    std::int32_t Frames = 0;
    std::int64_t Pages = 0;
    bool CanStream = false;
    ~TRead() {
        Image.FreeData();
        Palette.FreeData();
        Alpha.FreeData();
        XmlFreeNode(Tree);
    }
};

// Reads the bytes with the TIFF reader; the error code, or 0.
std::int32_t ReadTiff(TStream& stream, TRead& r, bool wantAlpha = false) {
    // Only ETiffError becomes a code. Another kind of exception leaves this function and fails the
    // test.
    try {
        TReadTiff reader(&stream);
        reader.SetWantAlpha(wantAlpha);
        reader.Identify();
        reader.ReadData();
        // Reached only once ReadData has succeeded, so a refused file leaves r as it was. From
        // here on r frees these arrays and the tree.
        r.Image = reader.Image();
        r.Palette = reader.Palette();
        r.Alpha = reader.Alpha();
        r.Tree = reader.XmlData();
        r.Frames = reader.FrameCount();
        r.Pages = reader.PagesInFile();
        r.CanStream = reader.CanStream();
        return 0;
    } catch (const ETiffError& e) {
        return e.Code();
    }
}

std::int32_t ReadBytes(const std::vector<std::uint8_t>& bytes, TRead& r, bool wantAlpha = false) {
    TBytesStream s(bytes);
    return ReadTiff(s, r, wantAlpha);
}

std::int32_t ReadFile(const std::string& name, TRead& r, bool wantAlpha = false) {
    auto s = OpenReadStream(ffTiff, name);
    return ReadTiff(*s, r, wantAlpha);
}

// Copies the samples as plain bytes. Comparing these also works for reals, where a NaN would not
// equal itself. A null array gives an empty vector.
std::vector<std::uint8_t> Data(const TArray& a) {
    const auto* p = a.DataAs<const std::uint8_t>();
    return p ? std::vector<std::uint8_t>(p, p + a.DataSize()) : std::vector<std::uint8_t>{};
}

// Fills the memory with 3, 10, 17 and so on modulo 256, so neighbouring bytes differ and a shifted
// or swapped read shows. 1-bit images take one byte per pixel in memory and may hold only 0 and 1,
// so they get 1, 0, 0 repeated. The caller owns the array.
TArray Ramp(TDataType type, std::int32_t channels, std::int32_t xs, std::int32_t ys, std::int32_t zs = 1) {
    TArray a = TArray::Create(type, channels, xs, ys, zs);
    auto* b = a.DataAs<std::uint8_t>();
    for (std::int64_t i = 0; i < a.DataSize(); ++i) b[i] = std::uint8_t(i * 7 + 3);
    if (type == dtUInt1)
        for (std::int64_t i = 0; i < a.DataSize(); ++i) b[i] = (i % 3 == 0) ? 1 : 0;
    return a;
}

// Version 42 makes a classic TIFF and 43 a BigTIFF. The bytes up to the stream's position are
// copied before its memory is freed.
std::vector<std::uint8_t> WriteOurs(const TArray& image, const TArray& palette, PXmlNode tree, std::int32_t version) {
    TBufferStream s;
    TWriteTiff w(&s, version);
    w.SetImage(image);
    w.SetPalette(palette);
    w.SetXmlData(tree);
    w.WriteAll();
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    std::vector<std::uint8_t> bytes(p, p + s.Position());
    s.FreeMemory();
    return bytes;
}

// ---- the program's own files

TEST(TReadTiff, EveryFileTheWriterMakesReadsBackEqual) {
    // The "&" has to be escaped in the XML and "µ" is not ASCII, so both must survive the way into
    // the file and back.
    PXmlNode tree = XmlNewNode("database");
    XmlSetText(XmlAddNode(XmlAddNode(tree, "tiff"), "ImageDescription"), "Cells & more, 5 µm");
    XmlAddNode(XmlAddNode(tree, "attachments"), "scalebar", "12.5");
    const std::string treeText = XmlWriteToString(tree, true);
    Owned table(dtColor8, 1, 7);
    for (int i = 0; i < 21; ++i) table.b()[i] = std::uint8_t(i * 11);
    const TDataType types[] = {dtUInt1,    dtUInt8,     dtUInt16,    dtInt16,  dtInt32,  dtReal32,
                               dtReal64,   dtComplex32, dtComplex64, dtColor8, dtColor16};
    for (bool metadata : {true, false}) {
        // The expectations are the same for both settings: the tree comes back whole even when the
        // metadata setting is off.
        SetTiffMetaData(metadata);
        for (TDataType type : types)
            for (std::int32_t channels : {1, 3})
                for (std::int32_t frames : {1, 4})
                    for (bool extras : {false, true})
                        for (std::int32_t version : {42, 43}) {
                            // A colour pixel already holds its three samples, so colour types are
                            // tested with one channel only.
                            if (channels > 1 && (type == dtColor8 || type == dtColor16)) continue;
                            // With a width of 9, a 1-bit row ends inside its second byte, so the
                            // padding at the end of rows is covered too.
                            Owned image(Ramp(type, channels, 9, 5, frames));
                            const auto bytes = WriteOurs(image.a, extras ? table.a : TArray::Null(),
                                                         extras ? tree : nullptr, version);
                            TRead r;
                            const std::string what = DataTypeToStr(type) + " channels " + std::to_string(channels) +
                                                     " frames " + std::to_string(frames) + " version " +
                                                     std::to_string(version) + (extras ? " with table" : "");
                            ASSERT_EQ(ReadBytes(bytes, r), 0) << what;
                            EXPECT_EQ(r.Image.DataType(), type) << what;
                            EXPECT_EQ(r.Image.ChannelCount(), channels) << what;
                            EXPECT_EQ(r.Image.FrameCount(), frames) << what;
                            EXPECT_EQ(r.Frames, frames) << what;
                            EXPECT_TRUE(r.CanStream) << what;
                            EXPECT_EQ(Data(r.Image), image.Bytes()) << what;
                            // A 1-bit image comes back without the table it was saved with.
                            if (extras && type != dtUInt1) {
                                // an 8-bit image's table comes back with 256 entries, black beyond
                                const std::int32_t n = type == dtUInt8 ? 256 : 7;
                                ASSERT_EQ(r.Palette.XSize(), n) << what;
                                // Seven colours of three bytes are 21 bytes. Byte 767 below is the
                                // last one of a 256-entry table.
                                EXPECT_EQ(std::memcmp(r.Palette.Data(), table.b(), 21), 0) << what;
                                if (n == 256) {
                                    EXPECT_EQ(r.Palette.DataAs<std::uint8_t>()[767], 0) << what;
                                }
                            } else {
                                EXPECT_TRUE(r.Palette.IsNull()) << what;
                            }
                            if (extras) {
                                EXPECT_EQ(XmlWriteToString(r.Tree, true), treeText) << what;
                            } else {
                                EXPECT_EQ(r.Tree, nullptr) << what;
                            }
                        }
    }
    SetTiffMetaData(true);
    XmlFreeNode(tree);
}

TEST(TReadTiff, MetadataElementsJoinTheTree) {
    // a foreign file with texts and no tree gets a tree with a "tiff" element
    const std::vector<std::uint64_t> model{'A', 'B', 'C', 0};
    TTiffBuilder b;
    // Tags 272 and 305 are Model and Software. The blanks around "x" must be gone in the tree.
    b.Ifds.push_back(GreyIfd(2, 1, 8, {1, 2}, {{272, ttAscii, model}, {305, ttAscii, {' ', 'x', ' ', ' ', 0}}}));
    TRead r;
    ASSERT_EQ(ReadBytes(b.Build(), r), 0);
    EXPECT_EQ(XmlWriteToString(r.Tree, false),
              "<database>\r\n<tiff>\r\n<Model>ABC</Model>\r\n<Software>x</Software>\r\n</tiff>\r\n</database>\r\n");

    // none at all: no tree
    TRead plain;
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(2, 1, 8, {1, 2})), plain), 0);
    EXPECT_EQ(plain.Tree, nullptr);

    // the tags' texts replace the tree's, and what only the tree has stays
    PXmlNode tree = XmlNewNode("database");
    PXmlNode tiff = XmlAddNode(tree, "tiff");
    XmlAddNode(tiff, "Model", "old");
    XmlAddNode(tiff, "Custom", "kept");
    XmlAddNode(tree, "attachments");
    Owned image(Ramp(dtUInt8, 1, 2, 2));
    auto bytes = WriteOurs(image.a, TArray::Null(), tree, 42);
    XmlFreeNode(tree);
    // the file's Model says something else than its tree now: change the tag's text in place
    const std::string file(bytes.begin(), bytes.end());
    // In the tree's XML "old" is followed by an end tag, so the closing zero leads to the tag's
    // own text. Three letters replace three, so no offset in the file moves.
    const std::size_t at = file.rfind(std::string("old\0", 4));
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, "new", 3);
    TRead own;
    ASSERT_EQ(ReadBytes(bytes, own), 0);
    PXmlNode readTiff = XmlFindNode(own.Tree, "tiff");
    EXPECT_EQ(XmlGetText(XmlFindNode(readTiff, "Model")), "new");
    EXPECT_EQ(XmlGetText(XmlFindNode(readTiff, "Custom")), "kept");
    EXPECT_EQ(own.Tree->Nodes[0], readTiff);  // in its old place
}

// ---- foreign files

TEST(TReadTiff, MotorolaFilesReadLikeTheirIntelTwins) {
    std::vector<std::uint8_t> le(12), be(12);
    // Most of these change when their bytes are swapped: 1 would read as 256 and 0x1234 as 0x3412.
    const std::uint16_t values[6] = {0, 1, 255, 256, 0x1234, 65535};
    for (int i = 0; i < 6; ++i) {
        le[2 * i] = std::uint8_t(values[i]);
        le[2 * i + 1] = std::uint8_t(values[i] >> 8);
        be[2 * i] = std::uint8_t(values[i] >> 8);
        be[2 * i + 1] = std::uint8_t(values[i]);
    }
    TRead a, b;
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(3, 2, 16, le)), a), 0);
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(3, 2, 16, be), true), b), 0);
    EXPECT_EQ(a.Image.DataType(), dtUInt16);
    EXPECT_EQ(Data(a.Image), Data(b.Image));
    // The comparison above would also pass if both files were read wrongly in the same way, so one
    // value is checked by itself.
    EXPECT_EQ(a.Image.DataAs<std::uint16_t>()[4], 0x1234);
}

TEST(TReadTiff, SubByteDepthsPalettesAndAlpha) {
    // 1 bit, white is zero: a 0 in the file reads as 1
    TRead bits;
    // Ten pixels take two bytes per row and the last six bits are padding. 0F 40 starts with the
    // bits 0000111101, which turn into 1111000010.
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(10, 2, 1, {0x0F, 0x40, 0xFF, 0xC0}, {{262, ttShort, {0}}})), bits), 0);
    EXPECT_EQ(bits.Image.DataType(), dtUInt1);
    EXPECT_EQ(Data(bits.Image),
              (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // fill order 2: the first pixel in the lowest bit
    TRead lsb;
    // Black is zero here, so the bit is not turned round: 0x01 gives 1 for the first pixel.
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(8, 1, 1, {0x01}, {{266, ttShort, {2}}})), lsb), 0);
    EXPECT_EQ(Data(lsb.Image), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // 2 and 4 bits: one byte per sample, their own values
    TRead two, four;
    // 0x1B is 00 01 10 11, and the fifth pixel is the top of 0xC0. The values are not stretched to
    // 0..255.
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(5, 1, 2, {0x1B, 0xC0})), two), 0);
    EXPECT_EQ(Data(two.Image), (std::vector<std::uint8_t>{0, 1, 2, 3, 3}));
    // White is zero, so each value is taken from 15: 1, 15 and 10 become 14, 0 and 5.
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(3, 1, 4, {0x1F, 0xA0}, {{262, ttShort, {0}}})), four), 0);
    EXPECT_EQ(Data(four.Image), (std::vector<std::uint8_t>{14, 0, 5}));
    // a palette image
    std::vector<std::uint64_t> map(768);
    // The TIFF colour map lists the 256 reds, then the greens, then the blues, as 16-bit numbers.
    // The reader keeps the high byte of each and puts the three together per colour, so red 200 <<
    // 8 comes back as 200 and 0x1200 as 0x12.
    for (int i = 0; i < 256; ++i) {
        map[i] = std::uint64_t(i) << 8;
        map[256 + i] = 0xFFFF;
        map[512 + i] = 0x1200;
    }
    TRead palette;
    ASSERT_EQ(ReadBytes(OneImage(GreyIfd(2, 1, 8, {3, 200}, {{262, ttShort, {3}}, {320, ttShort, map}})), palette), 0);
    EXPECT_EQ(palette.Image.DataType(), dtUInt8);
    ASSERT_EQ(palette.Palette.XSize(), 256);
    const auto* rgb = palette.Palette.DataAs<std::uint8_t>();
    EXPECT_EQ(rgb[3 * 200], 200);
    EXPECT_EQ(rgb[3 * 200 + 1], 255);
    EXPECT_EQ(rgb[3 * 200 + 2], 0x12);

    // RGBA: colour with the alpha kept or dropped
    const std::vector<E> rgba = {{262, ttShort, {2}}, {277, ttShort, {4}}, {258, ttShort, {8, 8, 8, 8}},
                                 {338, ttShort, {2}}};
    const std::vector<std::uint8_t> pixels{1, 2, 3, 100, 4, 5, 6, 200};
    // The fourth sample of each pixel, 100 and 200, must leave the colour bytes in both cases. It
    // comes back as an image of its own only when asked for.
    for (bool want : {true, false}) {
        TRead r;
        ASSERT_EQ(ReadBytes(OneImage(GreyIfd(2, 1, 8, pixels, rgba)), r, want), 0);
        EXPECT_EQ(r.Image.DataType(), dtColor8);
        EXPECT_EQ(Data(r.Image), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
        if (want) {
            EXPECT_EQ(r.Alpha.DataType(), dtUInt8);
            EXPECT_EQ(Data(r.Alpha), (std::vector<std::uint8_t>{100, 200}));
        } else {
            EXPECT_TRUE(r.Alpha.IsNullOrFree());
        }
    }
}

TEST(TReadTiff, ForeignPagesAndChains) {
    TTiffBuilder b;
    // The first byte of each page is its number, so a page read twice or in the wrong place shows
    // below.
    for (int k = 0; k < 5; ++k) b.Ifds.push_back(GreyIfd(2, 2, 8, {std::uint8_t(k), 1, 2, 3}));
    TRead r;
    ASSERT_EQ(ReadBytes(b.Build(), r), 0);
    EXPECT_EQ(r.Frames, 5);
    EXPECT_EQ(r.Image.ZSize(), 5);
    EXPECT_FALSE(r.CanStream);  // each IFD sits between the pages
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r.Image.DataAs<std::uint8_t>()[4 * k], k);

    // the third page has another width: two frames
    b.Ifds[2] = GreyIfd(4, 1, 8, {9, 9, 9, 9});
    TRead two;
    // The new page has as many bytes as the old one, so the offsets filled in by the first build
    // still hold.
    ASSERT_EQ(ReadBytes(b.Build(), two), 0);
    // The run of frames ends at the first page that does not fit. The fourth and fifth have the
    // first one's size again and still do not count.
    EXPECT_EQ(two.Frames, 2);
    EXPECT_EQ(two.Image.ZSize(), 2);

    // a chain pointing back ends without error
    TTiffBuilder loop;
    loop.Loop = true;
    loop.Ifds = {GreyIfd(2, 1, 8, {1, 2}), GreyIfd(2, 1, 8, {3, 4})};
    TRead looped;
    ASSERT_EQ(ReadBytes(loop.Build(), looped), 0);
    // Each directory counts once, although the last one links back to the first.
    EXPECT_EQ(looped.Frames, 2);

    // pages numbered by a foreign writer: the matching pages, never more
    TTiffBuilder numbered;
    // Tag 297 holds a page's number and the total. The total of 9 is not believed here: the two
    // pages that exist are read.
    for (int k = 0; k < 2; ++k) numbered.Ifds.push_back(GreyIfd(1, 1, 8, {7}, {{297, ttShort, {std::uint64_t(k), 9}}}));
    TRead pages;
    ASSERT_EQ(ReadBytes(numbered.Build(), pages), 0);
    EXPECT_EQ(pages.Image.ZSize(), 2);
}

TEST(TReadTiff, FramesArePagesFoundAndDecodedAlike) {
    // the program's own mark with a page total its directories do not back
    const std::vector<E> own = {{33821, ttShort, {60}}, {297, ttShort, {0, 65535}}};
    std::vector<std::uint8_t> page(64 * 64, 5);
    TRead claimed;
    // 65535 pages of 64 × 64 bytes would be about 268 MB, while the file holds one page of 4096
    // bytes. It is refused and not filled up.
    EXPECT_EQ(ReadBytes(OneImage(GreyIfd(64, 64, 8, page, own)), claimed), 3);
    EXPECT_EQ(claimed.Image.Data(), nullptr);
    // as many pages as it says: read
    TTiffBuilder two;
    for (std::uint64_t k = 0; k < 2; ++k)
        two.Ifds.push_back(GreyIfd(2, 1, 8, {std::uint8_t(k), 9}, {{33821, ttShort, {60}}, {297, ttShort, {k, 2}}}));
    // The directories now back the total of 2 in tag 297, so the same mark is accepted.
    TRead both;
    ASSERT_EQ(ReadBytes(two.Build(), both), 0);
    EXPECT_EQ(both.Image.ZSize(), 2);
    // its pages decoded another way: mismatched frames
    two.Ifds[1] = GreyIfd(2, 1, 8, {1, 9}, {{33821, ttShort, {60}}, {297, ttShort, {1, 2}}, {262, ttShort, {0}}});
    TRead mixed;
    // Only the second page is white is zero. In a file with the program's own mark that is an
    // error, where a foreign file just ends its run of frames, as the loop below shows.
    EXPECT_EQ(ReadBytes(two.Build(), mixed), 21);

    // a foreign file's pages are frames only while they are decoded alike
    for (const E& other : {E{259, ttShort, {5}}, E{262, ttShort, {0}}, E{317, ttShort, {2}}, E{277, ttShort, {2}}}) {
        TTiffBuilder b;
        // The third page differs in a single tag: compression, photometric, predictor or samples
        // per pixel. Its size is the same, so the size alone would not keep it out.
        b.Ifds = {GreyIfd(2, 1, 8, {1, 2}), GreyIfd(2, 1, 8, {3, 4}), GreyIfd(2, 1, 8, {5, 6}, {other})};
        TRead r;
        ASSERT_EQ(ReadBytes(b.Build(), r), 0) << other.Id;
        EXPECT_EQ(r.Frames, 2) << other.Id;
        EXPECT_EQ(r.Pages, 3) << other.Id;  // the page left out is still counted
        EXPECT_EQ(Data(r.Image), (std::vector<std::uint8_t>{1, 2, 3, 4})) << other.Id;
    }
}

TEST(TReadTiff, RefusalsWithTheirCodes) {
    std::vector<std::uint8_t> px(16, 1);
    // The TRead lives only for the call, so whatever a file that does open gives is freed again.
    auto code = [](const std::vector<std::uint8_t>& bytes) {
        TRead r;
        return ReadBytes(bytes, r);
    };
    // Planar configuration 2 keeps each sample in a plane of its own, which gives code 4 even for
    // one sample per pixel.
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 8, px, {{284, ttShort, {2}}}))), 4);
    // 12 bits per sample is a depth the reader does not take. Compression 7 on the next line is
    // JPEG.
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 12, px))), 5);
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 8, px, {{259, ttShort, {7}}}))), 7);
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 8, px, {{322, ttLong, {16}}}))), 0);  // a tile width alone is nothing
    {
        auto ifd = GreyIfd(4, 4, 8, px);
        // Entries are sorted, so the second one is tag 257.
        ifd.Entries.erase(ifd.Entries.begin() + 1);  // no ImageLength
        EXPECT_EQ(code(OneImage(ifd)), 20);
        auto tiled = GreyIfd(4, 4, 8, px, {{324, ttLong, {8}}});
        // Tag 324, the tile offsets, is left as the only way to the pixels. This gives 24, while a
        // file with neither strips nor tiles gives 20 like one without a height.
        std::erase_if(tiled.Entries, [](const E& e) { return e.Id == 273; });
        EXPECT_EQ(code(OneImage(tiled)), 24);
        auto nostrips = GreyIfd(4, 4, 8, px);
        std::erase_if(nostrips.Entries, [](const E& e) { return e.Id == 273; });
        EXPECT_EQ(code(OneImage(nostrips)), 20);
    }
    // Two samples of 4 bits, one of them extra, give code 22. The next two show 23 for LZW with
    // 4-bit samples and with 32-bit reals.
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 4, px, {{277, ttShort, {2}}, {338, ttShort, {1}}}))), 22);
    EXPECT_EQ(code(OneImage(GreyIfd(4, 4, 4, px, {{259, ttShort, {5}}}))), 23);
    EXPECT_EQ(code(OneImage(GreyIfd(1, 1, 32, px, {{259, ttShort, {5}}, {339, ttShort, {3}}}))), 23);
    // The extra sample is refused with LZW even at 8 bits, a depth at which uncompressed alpha is
    // read.
    EXPECT_EQ(code(OneImage(GreyIfd(2, 1, 8, px, {{259, ttShort, {5}}, {277, ttShort, {2}}, {338, ttShort, {1}}}))),
              22);
    EXPECT_EQ(code(OneImage(GreyIfd(1, 1, 64, px, {{339, ttShort, {1}}}))), 6);
    // The directory is said to be at offset 4, inside the header. The 4 found there would mean
    // four entries, and the file has no room for them.
    EXPECT_EQ(code({'I', 'I', 42, 0, 4, 0, 0, 0}), 3);
    // The signature of a GIF file, and then no bytes at all, give the same code as a broken
    // directory.
    EXPECT_EQ(code({'G', 'I', 'F', '8', '9', 'a', 0, 0}), 3);
    EXPECT_EQ(code({}), 3);
}

TEST(TReadTiff, HostileSizesCountsAndOffsets) {
    auto code = [](const std::vector<std::uint8_t>& bytes) {
        TRead r;
        return ReadBytes(bytes, r);
    };
    // a 100-byte file that claims an image of 65535 × 65535 16-bit samples, or 4 G strips
    EXPECT_EQ(code(OneImage(GreyIfd(65535, 65535, 16, {1, 2, 3, 4}))), 1);
    // These sizes lie beyond a signed 32-bit number and give 3. The large but possible size above
    // gives 1, as do pixels outside the file.
    EXPECT_EQ(code(OneImage(GreyIfd(0xFFFFFFFF, 0xFFFFFFFF, 8, {1}))), 3);
    // A compressed strip may be much shorter than its image, so its length alone does not refute
    // the size. Two bytes for some 8.6 GB are refused all the same.
    EXPECT_EQ(code(OneImage(GreyIfd(65535, 65535, 16, {1, 2}, {{259, ttShort, {5}}}))), 1);
    // pixels outside the file
    EXPECT_EQ(code(OneImage(GreyIfd(2, 2, 8, {1, 2, 3, 4}, {{273, ttLong, {1000000}}}))), 1);
    // In 32 bits this offset plus the 4 pixel bytes would wrap round to 3 and seem to lie inside
    // the file.
    EXPECT_EQ(code(OneImage(GreyIfd(2, 2, 8, {1, 2, 3, 4}, {{273, ttLong, {0xFFFFFFFF}}}))), 1);
    // a count no file can hold
    std::vector<std::uint8_t> bytes = OneImage(GreyIfd(2, 2, 8, {1, 2, 3, 4}));
    // The low two bytes of the directory's offset are enough for so small a file.
    const std::size_t ifd = bytes[4] | bytes[5] << 8;
    // StripOffsets is the sixth entry: the place is 2 bytes of entry count, five entries of 12,
    // then 4 bytes of id and type. The changed count times 4 bytes comes to nearly 4 GB.
    bytes[ifd + 2 + 12 * 5 + 4] = 0xFF;  // StripOffsets' count: 0x3FFFFFFF
    bytes[ifd + 2 + 12 * 5 + 5] = 0xFF;
    bytes[ifd + 2 + 12 * 5 + 6] = 0xFF;
    bytes[ifd + 2 + 12 * 5 + 7] = 0x3F;
    EXPECT_EQ(code(bytes), 1);
    bytes[ifd + 2 + 12 * 5 + 7] = 0xFF;  // and negative
    EXPECT_EQ(code(bytes), 3);
    bytes = OneImage(GreyIfd(2, 2, 8, {1, 2, 3, 4}));
    // 65535 entries of 12 bytes would need 786420 bytes after this place, far more than the file
    // has.
    bytes[ifd] = 0xFF;  // the tag count
    bytes[ifd + 1] = 0xFF;
    EXPECT_EQ(code(bytes), 3);

    // many directories sharing one large strip table: read a few times at most, then refused
    {
        // TTiffBuilder gives each directory values of its own, so this file is put together by
        // hand to let 2000 directories point at one table. The file has some 165 KB, but reading
        // the table anew for each directory would take 64 MB.
        std::vector<std::uint8_t> f{'I', 'I', 42, 0, 0, 0, 0, 0};
        auto put16 = [&](std::uint32_t v) { f.insert(f.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
        auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
        const std::uint32_t strips = 8192, table = 8;
        for (std::uint32_t i = 0; i < strips; ++i) put32(0);  // the table: every strip at offset 0
        const std::uint32_t ifds = 2000;
        for (std::uint32_t k = 0; k < ifds; ++k) {
            // Directories start after the 8-byte header and the table of 32768 bytes, so the first
            // one is at 32776.
            const std::uint32_t at = std::uint32_t(f.size());
            if (k == 0) std::memcpy(f.data() + 4, &at, 4);
            put16(5);
            // Each row is a tag's id, its type (4 is a 32-bit number, 3 a 16-bit one), its count
            // and its value. With 8192 rows and one row per strip, the strip count agrees with the
            // image's height, so the table's size alone gives no reason to refuse it.
            for (auto [id, type, count, value] : {std::array<std::uint32_t, 4>{256, 4, 1, 1},
                                                  {257, 4, 1, strips}, {258, 3, 1, 8}, {273, 4, strips, table},
                                                  {278, 4, 1, 1}}) {
                put16(id);
                put16(type);
                put32(count);
                put32(value);
            }
            // The next directory follows directly, 66 bytes on: 2 for the count, 60 for five
            // entries and 4 for this link. The last link is 0.
            put32(k + 1 < ifds ? at + 2 + 5 * 12 + 4 : 0);
        }
        EXPECT_EQ(code(f), 3);
    }

    // every cut of a real file: an error or the image, never more
    PXmlNode tree = XmlNewNode("database");
    XmlAddNode(tree, "x", "y");
    // Two channels, three frames, a table and a tree put many kinds of data into the file, so the
    // cuts below fall into each of them.
    Owned image(Ramp(dtUInt16, 2, 7, 5, 3));
    Owned table(dtColor8, 1, 4);
    const auto whole = WriteOurs(image.a, table.a, tree, 42);
    XmlFreeNode(tree);
    // Starts with no bytes and ends one short of the whole file.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        TRead r;
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        const std::int32_t c = ReadBytes(cut, r);
        if (c == 0) {
            // A cut file may still open, but then its pixels must be complete.
            EXPECT_EQ(Data(r.Image), image.Bytes()) << n;  // only the tree or table was cut
        } else {
            // Codes other than 1 and 3 would mean that a cut led the reader to take the file for
            // one of another kind.
            EXPECT_TRUE(c == 1 || c == 3) << n << " gave " << c;
        }
    }
}

TEST(TReadTiff, TheFactoryAndFiles) {
    TBufferStream s;
    // Both format ids lead to the same reader class.
    EXPECT_NE(dynamic_cast<TReadTiff*>(CreateImageReader(ffTiff, &s).get()), nullptr);
    EXPECT_NE(dynamic_cast<TReadTiff*>(CreateImageReader(ffBigTiff, &s).get()), nullptr);
    EXPECT_EQ(CreateImageReader(ffTiff, &s)->GetFormatId(), ffTiff);

    TTempFolder folder;
    folder.Write("empty.tif", "");
    TRead r;
    // An empty file on disk must give the same code as an empty stream, and opening it must not
    // throw by itself.
    EXPECT_EQ(ReadFile(folder.File("empty.tif"), r), 3);
}

// ---- files of other writers


void SaveBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream object is gone at the end of the statement, which closes the file, so the next
    // reader finds it complete.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Pixels large enough to be read from the file straight into the image; a
// file cut short while it is open is an error, not a fault in its view.
TEST(TReadTiff, LargePixelsReadFromTheFileWholeOrRefused) {
    TTempFolder folder;
    for (std::int32_t version : {TiffVersionClassic, TiffVersionBig}) {
        // Two frames of 300 × 200 pixels at 2 bytes make 240000 bytes of samples.
        Owned image(Ramp(dtUInt16, 1, 300, 200, 2));
        const std::vector<std::uint8_t> bytes = WriteOurs(image.a, TArray::Null(), nullptr, version);
        const std::string name = folder.File("large.tif");
        SaveBytes(name, bytes);
        {
            TRead r;
            ASSERT_EQ(ReadFile(name, r), 0);
            EXPECT_EQ(r.Image.ZSize(), 2);
            EXPECT_EQ(Data(r.Image), image.Bytes());
        }
        // The stream is opened before the file is cut to half, so a length learned on opening is
        // out of date when the pixels are read. Opening it afterwards would test no more than the
        // cuts above.
        auto s = OpenReadStream(ffTiff, name);
        ASSERT_EQ(::truncate(name.c_str(), off_t(bytes.size() / 2)), 0);
        TRead r;
        EXPECT_EQ(ReadTiff(*s, r), 1);
        // ReadTiff hands the image over only after success, so a half-read one must not show up
        // here.
        EXPECT_EQ(r.Image.Data(), nullptr);
    }
}

TEST(TReadTiff, FilesOfOtherWriters) {
    if (!HaveTool("tiffcp")) GTEST_SKIP() << "libtiff-tools are not installed (scripts/install-deps.sh)";
    TTempFolder folder;
    // a 16-bit picture that LZW compresses, in both byte orders
    const std::uint32_t w = 37, h = 23;
    std::vector<std::uint8_t> le(w * h * 2);
    std::vector<std::uint16_t> values(w * h);
    for (std::uint32_t i = 0; i < w * h; ++i) {
        // Smooth rows with a jump of 40000 at each fifth pixel. Pixel 40 is 3 × 300 + 7 + 40000 =
        // 40907. The largest value is 50954, so nothing wraps here, but the differences a
        // predictor stores do.
        values[i] = std::uint16_t((i % w) * 300 + (i / w) * 7 + (i % 5 == 0 ? 40000 : 0));
        le[2 * i] = std::uint8_t(values[i]);
        le[2 * i + 1] = std::uint8_t(values[i] >> 8);
    }
    SaveBytes(folder.File("plain.tif"), OneImage(GreyIfd(w, h, 16, le)));
    std::vector<std::uint8_t> bytes8(w * h);
    // Only the low 8 bits of the shifted value are kept.
    for (std::uint32_t i = 0; i < w * h; ++i) bytes8[i] = std::uint8_t(values[i] >> 4);
    SaveBytes(folder.File("plain8.tif"), OneImage(GreyIfd(w, h, 8, bytes8)));
    Owned colour(Ramp(dtColor16, 1, w, h));
    SaveBytes(folder.File("colour.tif"), WriteOurs(colour.a, TArray::Null(), nullptr, 42));
    Owned colour8(Ramp(dtColor8, 1, w, h));
    SaveBytes(folder.File("colour8.tif"), WriteOurs(colour8.a, TArray::Null(), nullptr, 42));

    // Code is what the reader must answer for tiffcp's output, with 0 for a file it reads.
    struct TCase {
        const char* Source;
        const char* Options;
        std::int32_t Code;
    };
    // In tiffcp's options, lzw:2 adds the horizontal predictor, -B writes big-endian, -r sets the
    // rows per strip, -t makes tiles and -p separate splits the samples into planes. The last four
    // cases are refused.
    const TCase cases[] = {
        {"plain.tif", "-c lzw", 0},       {"plain.tif", "-c lzw:2", 0},        {"plain.tif", "-B -c lzw:2", 0},
        {"plain.tif", "-B", 0},           {"plain.tif", "-r 3", 0},             {"plain.tif", "-r 1 -c lzw", 0},
        {"plain8.tif", "-c lzw:2 -r 5", 0}, {"colour.tif", "-c lzw:2", 0},     {"colour.tif", "-B -c lzw:2 -r 4", 0},
        {"plain.tif", "-t -w 16 -l 16", 24}, {"colour8.tif", "-p separate", 4}, {"plain8.tif", "-c jpeg", 7},
        {"plain8.tif", "-c zip", 7},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string out = folder.File("out" + std::to_string(n++) + ".tif");
        const TToolRun run = RunTool(std::string("tiffcp ") + c.Options + " " + ShellWord(folder.File(c.Source)) + " " + ShellWord(out));
        // Checked first, so that a failure of the tool is not taken for one of the reader.
        ASSERT_EQ(run.Status, 0) << run.Output;
        TRead r;
        ASSERT_EQ(ReadFile(out, r), c.Code) << c.Source << " " << c.Options;
        // A refused file has no image to compare.
        if (c.Code) continue;
        if (std::string(c.Source) == "plain.tif") {
            // The samples must be in the machine's own order whichever byte order the file has, so
            // one list of values serves the -B cases too.
            ASSERT_EQ(r.Image.DataType(), dtUInt16);
            EXPECT_EQ(std::vector<std::uint16_t>(r.Image.DataAs<std::uint16_t>(), r.Image.DataAs<std::uint16_t>() + w * h),
                      values)
                << c.Options;
        } else if (std::string(c.Source) == "plain8.tif") {
            EXPECT_EQ(Data(r.Image), bytes8) << c.Options;
        } else {
            // Only colour.tif gets here, since the one case of colour8.tif is refused.
            EXPECT_EQ(Data(r.Image), colour.Bytes()) << c.Options;
        }
    }
    // several pages joined by another writer
    const TToolRun join = RunTool("tiffcp " + ShellWord(folder.File("plain.tif")) + " " + ShellWord(folder.File("plain.tif")) + " " +
                              ShellWord(folder.File("plain.tif")) + " " + ShellWord(folder.File("pages.tif")));
    ASSERT_EQ(join.Status, 0) << join.Output;
    TRead pages;
    ASSERT_EQ(ReadFile(folder.File("pages.tif"), pages), 0);
    EXPECT_EQ(pages.Image.ZSize(), 3);
    EXPECT_EQ(pages.Frames, 3);
    // Looks into the third page, which starts after 2 × 37 × 23 = 1702 samples. Its sixth value is
    // 5 × 300 + 40000 = 41500.
    EXPECT_EQ(pages.Image.DataAs<std::uint16_t>()[2 * w * h + 5], values[5]);

    // pages of alternating compressions: the pages read alike, never one decoded as another
    const std::string lzw = folder.File("lzw.tif");
    // Without -c, tiffcp keeps the compression of each page, so joining this copy with the plain
    // file gives pages that alternate.
    ASSERT_EQ(RunTool("tiffcp -c lzw " + ShellWord(folder.File("plain.tif")) + " " + ShellWord(lzw)).Status, 0);
    const TToolRun mix = RunTool("tiffcp " + ShellWord(folder.File("plain.tif")) + " " + ShellWord(lzw) + " " +
                                 ShellWord(folder.File("plain.tif")) + " " + ShellWord(lzw) + " " +
                                 ShellWord(folder.File("mixed.tif")));
    ASSERT_EQ(mix.Status, 0) << mix.Output;
    TRead mixed;
    ASSERT_EQ(ReadFile(folder.File("mixed.tif"), mixed), 0);
    ASSERT_EQ(mixed.Image.DataType(), dtUInt16);
    // The second page is LZW and the first is not, so the run of frames ends after one page, while
    // the count of pages still takes in the other three.
    EXPECT_EQ(mixed.Frames, 1);
    EXPECT_EQ(mixed.Pages, 4);
    EXPECT_EQ(std::vector<std::uint16_t>(mixed.Image.DataAs<std::uint16_t>(), mixed.Image.DataAs<std::uint16_t>() + w * h),
              values);
}

}  // namespace
}  // namespace tiffreadertest
