// Writes the seeds of the TIFF reader's fuzz target into the folder given:
// files of the program's own writer (every element type, stacks, colour
// tables, trees, BigTIFF) and a few foreign forms (Motorola order, LZW with
// and without predictor, an Exif directory).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "core/XmlUtils.h"
#include "files/TiffFiles.h"
#include "SeedFiles.h"

namespace {

std::vector<std::uint8_t> Ours(const TArray& image, const TArray& palette, PXmlNode tree, std::int32_t version) {
    TBufferStream s;
    TWriteTiff w(&s, version);
    w.SetImage(image);
    w.SetPalette(palette);
    w.SetXmlData(tree);
    w.WriteAll();
    return TakeBytes(s);
}

// Literal codes only, with a clear code before the width would grow.
std::vector<std::uint8_t> LzwLiterals(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    std::int64_t bits = 0;
    // Codes are 9 bits wide, highest bit first, and run across byte borders: the opening clear
    // code 256 fills one byte with 0x80 and leaves a 0 as the top bit of the next.
    auto put = [&](std::uint32_t code) {
        for (int b = 8; b >= 0; --b) {
            if (bits % 8 == 0) out.push_back(0);
            if ((code >> b) & 1) out.back() |= std::uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    };
    put(256);
    int n = 0;
    for (std::uint8_t v : data) {
        // A decoder adds a table entry for each literal after the first, from 258 on, so 249
        // literals reach entry 505, still within 9-bit codes. The strips made here hold 64 bytes
        // and end before this.
        if (++n == 250) {
            put(256);
            n = 1;
        }
        put(v);
    }
    put(257);
    return out;
}

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v, bool mm) {
    if (mm) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v, bool mm) {
    if (mm) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF, false);
        Put16(b, v >> 16, false);
    }
}

// A 16-bit grey file of 8 × 4 pixels: plain, or LZW with a predictor, in either order.
std::vector<std::uint8_t> Foreign(bool mm, int compression, int predictor, bool exif) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 32; ++i) Put16(pixels, std::uint32_t(i * 300 + 7), mm);
    if (predictor == 2) {
        // differences of whole samples per row, in the file's order
        pixels.clear();
        // The predictor restarts in each row, so a row begins with a full value: row 1 stores 2407
        // and then seven times 300, which adds up to the plain pixels 2407, 2707 and so on.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) Put16(pixels, x ? 300 : std::uint32_t((y * 8) * 300 + 7), mm);
    }
    const std::vector<std::uint8_t> strip = compression == 5 ? LzwLiterals(pixels) : pixels;
    std::vector<std::uint8_t> b;
    b.insert(b.end(), {std::uint8_t(mm ? 'M' : 'I'), std::uint8_t(mm ? 'M' : 'I')});
    Put16(b, 42, mm);
    Put32(b, 8, mm);
    const int tags = exif ? 11 : 10;
    // Offsets are worked out ahead and must match the layout below: 8 header bytes, a 2-byte
    // count, 12 per entry and a 4-byte next-directory offset. With 11 tags the strip starts at
    // 146; its 75 LZW bytes are padded to 76, which puts the Exif directory at 222.
    const std::uint32_t pixelsAt = 8 + 2 + 12 * tags + 4;
    const std::uint32_t exifAt = pixelsAt + std::uint32_t(strip.size()) + (strip.size() & 1);
    Put16(b, std::uint32_t(tags), mm);
    auto entry = [&](int id, int type, std::uint32_t count, std::uint32_t value) {
        Put16(b, std::uint32_t(id), mm);
        Put16(b, std::uint32_t(type), mm);
        Put32(b, count, mm);
        // A single SHORT sits in the first two bytes of the value field in either order; written
        // as 32 bits in Motorola order, 16 would become 00 00 00 10 and read as 0.
        if (type == 3 && count == 1) {
            Put16(b, value, mm);
            Put16(b, 0, mm);
        } else {
            Put32(b, value, mm);
        }
    };
    // Entries go in ascending tag order, as TIFF asks, and their number must equal tags.
    entry(256, 4, 1, 8);
    entry(257, 4, 1, 4);
    entry(258, 3, 1, 16);
    entry(259, 3, 1, std::uint32_t(compression));
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 4);
    entry(279, 4, 1, std::uint32_t(strip.size()));
    entry(317, 3, 1, std::uint32_t(predictor));
    if (exif) entry(34665, 4, 1, exifAt);
    Put32(b, 0, mm);
    b.insert(b.end(), strip.begin(), strip.end());
    if (strip.size() & 1) b.push_back(0);
    if (exif) {
        Put16(b, 3, mm);
        // Past the count, three 12-byte entries and the next-directory offset: 222 + 42 = 264
        // holds the rational 1/125, and 272 the comment.
        const std::uint32_t data = exifAt + 2 + 36 + 4;
        entry(33434, 5, 1, data);
        entry(36864, 7, 4, 0);
        // Four bytes fit in the value field itself; being characters, they keep this order in both
        // byte orders and replace the zero just written.
        b[b.size() - 4] = '0';
        b[b.size() - 3] = '2';
        b[b.size() - 2] = '3';
        b[b.size() - 1] = '0';
        entry(37510, 7, 16, data + 8);
        Put32(b, 0, mm);
        Put32(b, 1, mm);
        Put32(b, 125, mm);
        const char comment[17] = "ASCII\0\0\0a camera";
        b.insert(b.end(), comment, comment + 16);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    SeedFolder = argv[1];
    SeedExtension = ".tif";
    PXmlNode tree = XmlNewNode("database");
    XmlAddNode(XmlAddNode(tree, "tiff"), "Model", "A camera model");
    XmlAddNode(XmlAddNode(tree, "attachments"), "scalebar", "1.5");
    TArray table = TArray::Create(dtColor8, 1, 4);
    for (int t = dtUInt1; t <= dtColor16; ++t) {
        for (int frames : {1, 3}) {
            TArray image = TArray::Create(TDataType(t), 1, 5, 3, frames);
            auto* p = image.DataAs<std::uint8_t>();
            for (std::int64_t i = 0; i < image.DataSize(); ++i) p[i] = std::uint8_t(i * 13);
            Save(Ours(image, TArray::Null(), nullptr, 42));
            // Odd type numbers go out as classic TIFF (42), even ones as BigTIFF (43).
            if (frames == 1) Save(Ours(image, table, tree, t % 2 ? 42 : 43));
            image.FreeData();
        }
    }
    for (bool mm : {false, true}) {
        Save(Foreign(mm, 1, 1, false));
        Save(Foreign(mm, 5, 1, false));
        Save(Foreign(mm, 5, 2, true));
    }
    table.FreeData();
    XmlFreeNode(tree);
    return 0;
}
