// Writes the seeds of the PNG reader's fuzz target into the folder given:
// files of the program's own writer (bilevel, grey, palette, colour) and, made
// with libpng, the forms it does not write (2-, 4- and 16-bit samples, alpha,
// interlaced rows).
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "files/PngFiles.h"
#include "SeedFiles.h"

namespace {

std::vector<std::uint8_t> Ours(const TArray& image, const TArray& palette) {
    TBufferStream s;
    TWritePng w(&s);
    w.SetImage(image);
    w.SetPalette(palette);
    w.WriteAll();
    return TakeBytes(s);
}

// libpng calls this with one piece of the file at a time; the pointer it gives back is the vector
// passed to png_set_write_fn, so the pieces gather there in order.
void Append(png_structp png, png_bytep data, std::size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::vector<std::uint8_t> Made(int type, int depth, bool interlaced) {
    const int w = 5, h = 3;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, w, h, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16] = {};
    for (int i = 0; i < 16; ++i) colours[i] = {png_byte(i * 16), png_byte(255 - i), png_byte(i)};
    // A palette may hold no more colours than the depth can index, and the array has 16: depth 4
    // gives 1 << 4 = 16. It must be set before png_write_info, which writes it out.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, colours, 1 << (depth < 4 ? depth : 4));
    png_write_info(png, info);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    // Samples are packed and rows rounded up to whole bytes: five 2-bit grey pixels take 10 bits,
    // so (10 + 7) / 8 = 2 bytes.
    std::vector<std::uint8_t> row((w * channels * depth + 7) / 8);
    // At depth 4, 0x21 gives indices 2 and 1 in turn, both inside the palette.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(type == PNG_COLOR_TYPE_PALETTE ? 0x21 : i * 29);
    // Every row pointer names the same buffer, so the rows are alike. libpng gets them all at once
    // because Adam7 goes over the image in several passes.
    std::vector<png_bytep> rows(h, row.data());
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    SeedFolder = argv[1];
    SeedExtension = ".png";
    TArray table = TArray::Create(dtColor8, 1, 4);
    for (TDataType type : {dtUInt1, dtUInt8, dtColor8}) {
        TArray image = TArray::Create(type, 1, 9, 4);
        // Values 0 to 2 also serve as indices into the table of the palette seed.
        for (std::int64_t i = 0; i < image.DataSize(); ++i) image.DataAs<std::uint8_t>()[i] = std::uint8_t(i % 3);
        Save(Ours(image, TArray::Null()));
        if (type == dtUInt8) Save(Ours(image, table));
        image.FreeData();
    }
    table.FreeData();
    for (bool interlaced : {false, true}) {
        Save(Made(PNG_COLOR_TYPE_GRAY, 2, interlaced));
        Save(Made(PNG_COLOR_TYPE_GRAY, 16, interlaced));
        Save(Made(PNG_COLOR_TYPE_PALETTE, 4, interlaced));
        Save(Made(PNG_COLOR_TYPE_GRAY_ALPHA, 8, interlaced));
        Save(Made(PNG_COLOR_TYPE_RGB_ALPHA, 16, interlaced));
    }
    return 0;
}
