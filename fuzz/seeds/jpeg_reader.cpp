// Writes the seeds of the JPEG reader's fuzz target into the folder given:
// grey and colour files of the program's own writer, one with an Exif block.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Streams.h"
#include "files/JpegFiles.h"
#include "SeedFiles.h"

namespace {

std::vector<std::uint8_t> Ours(const TArray& image) {
    TBufferStream s;
    TWriteJpeg w(&s);
    w.SetImage(image);
    w.WriteAll();
    return TakeBytes(s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    SeedFolder = argv[1];
    SeedExtension = ".jpg";
    std::vector<std::uint8_t> grey;
    for (TDataType type : {dtUInt8, dtColor8}) {
        TArray image = TArray::Create(type, 1, 17, 9);
        for (std::int64_t i = 0; i < image.DataSize(); ++i) image.DataAs<std::uint8_t>()[i] = std::uint8_t(i * 5);
        Save(Ours(image));
        if (type == dtUInt8) grey = Ours(image);
        image.FreeData();
    }
    // an Exif block after the start marker: IFD 0 with Make and the Exif
    // pointer, the Exif IFD with one SHORT and one RATIONAL
    const std::vector<std::uint8_t> tiff = {
        'I', 'I', 42, 0, 8, 0, 0, 0,                                        // header
        2, 0, 0x0F, 0x01, 2, 0, 5, 0, 0, 0, 38, 0, 0, 0,                    // Make
        0x69, 0x87, 4, 0, 1, 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0,              // Exif pointer, end
        'A', 'c', 'm', 'e', 0, 0,                                           // 38
        2, 0, 0x27, 0x88, 3, 0, 1, 0, 0, 0, 200, 0, 0, 0,                   // 44: ISO
        0x9A, 0x82, 5, 0, 1, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0,              // exposure time, end
        1, 0, 0, 0, 100, 0, 0, 0};                                          // 80: 1/100
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, std::uint8_t(tiff.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    std::vector<std::uint8_t> exif(grey.begin(), grey.begin() + 2);
    exif.insert(exif.end(), app1.begin(), app1.end());
    exif.insert(exif.end(), grey.begin() + 2, grey.end());
    Save(exif);
    return 0;
}
