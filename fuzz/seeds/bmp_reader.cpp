// Writes the seeds of the BMP reader's fuzz target into the folder given:
// files of the program's own writer (bilevel, grey with a table, colour) and
// hand-made forms it does not write (4 bits with a short table, run-length
// encoded 8 bits, top-down rows, the OS/2 core header).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "files/BitmapFiles.h"
#include "SeedFiles.h"

namespace {

std::vector<std::uint8_t> Ours(const TArray& image) {
    TBufferStream s;
    TWriteBitmap w(&s);
    w.SetForceHeader(true);
    w.SetImage(image);
    w.WriteAll();
    return TakeBytes(s);
}

struct THand {
    std::vector<std::uint8_t> B;
    void U16(std::uint16_t v) { B.push_back(std::uint8_t(v)), B.push_back(std::uint8_t(v >> 8)); }
    void U32(std::uint32_t v) { U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16)); }
    THand(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression, std::uint32_t used,
          int entries) {
        U16(BitmapSignature), U32(0), U32(0), U32(std::uint32_t(54 + 4 * entries));
        U32(40), U32(std::uint32_t(w)), U32(std::uint32_t(h)), U16(1), U16(bits), U32(compression);
        U32(0), U32(0), U32(0), U32(used), U32(0);
        for (int i = 0; i < entries; ++i) U32(std::uint32_t(i * 0x010203));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    SeedFolder = argv[1];
    SeedExtension = ".bmp";
    for (TDataType type : {dtUInt1, dtUInt8, dtColor8}) {
        TArray image = TArray::Create(type, 1, 7, 3);
        for (std::int64_t i = 0; i < image.DataSize(); ++i) image.DataAs<std::uint8_t>()[i] = std::uint8_t(i * 37 % 2);
        Save(Ours(image));
        image.FreeData();
    }
    THand four(5, 2, 4, 0, 3, 3);
    for (int v : {0x12, 0x01, 0x20, 0, 0x21, 0x10, 0x02, 0}) four.B.push_back(std::uint8_t(v));
    Save(four.B);
    THand rle(6, 3, 8, 1, 0, 256);
    for (int v : {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 2, 9, 0, 1}) rle.B.push_back(std::uint8_t(v));
    Save(rle.B);
    THand top(2, -2, 24, 0, 0, 0);
    for (int i = 0; i < 16; ++i) top.B.push_back(std::uint8_t(i));
    Save(top.B);
    Save({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 3, 0, 1, 0, 1, 0, 1, 0,
          10, 20, 30, 40, 50, 60, 0xA0, 0, 0, 0});
    return 0;
}
