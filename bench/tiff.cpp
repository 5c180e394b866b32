// TIFF files beside libtiff, each round of ours followed or preceded by one of
// libtiff's (see Interleaved.h), in the same temporary folder:
//   writing a 2048 × 2048 16-bit image, a 100-frame 512 × 512 stack and the same
//     stack as BigTIFF, uncompressed, one strip per frame (libtiff is told the
//     same layout);
//   decoding the LZW strips of files that libtiff wrote, with and without
//     horizontal differencing: our decoder on the raw strips beside libtiff's
//     TIFFReadEncodedStrip of the same strips (both read the raw bytes the same way);
//   reading files that libtiff wrote into memory (a 2048 × 2048 16-bit image, a
//     100-frame 512 × 512 stack, the stack as BigTIFF, the 2048 × 2048 image
//     LZW-compressed with the predictor): our reader from opening the file to
//     the image, beside libtiff opening it and decoding every strip of every page.

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "core/Streams.h"
#include "files/FormatUtils.h"
#include "files/Lzw.h"
#include "files/TiffFiles.h"

namespace {

std::string Folder() {
    static std::string folder = [] {
        std::string templ = "/tmp/kelvra-bench-tiff-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        return templ;
    }();
    return folder;
}

// A smooth picture with some noise: what a camera gives, and what LZW compresses somewhat.
TArray Picture(std::int32_t side, std::int32_t frames) {
    TArray a = TArray::Create(dtUInt16, 1, side, side, frames);
    std::uint32_t seed = 99;
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::int64_t x = i % side, y = (i / side) % side;
        p[i] = std::uint16_t(1000 + ((x * 3 + y * 5) & 0x3FF) + ((seed >> 24) & 7));
    }
    return a;
}

void WriteOurs(const TArray& image, std::int32_t version) {
    TFileStream stream(Folder() + "/ours.tif", fmCreate);
    TWriteTiff w(&stream, version);
    w.SetImage(image);
    w.WriteAll();
}

void WriteLibtiff(const TArray& image, bool big) {
    const std::int32_t side = image.XSize(), frames = image.ZSize();
    TIFF* t = TIFFOpen((Folder() + "/libtiff.tif").c_str(), big ? "w8" : "w");
    for (std::int32_t k = 0; k < frames; ++k) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, side);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (frames > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, k, frames);
        }
        TIFFWriteEncodedStrip(t, 0, image.DataAs<std::uint8_t>() + image.FrameSize() * k, image.FrameSize());
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

void Write(benchmark::State& state, std::int32_t side, std::int32_t frames, bool big) {
    TArray image = Picture(side, frames);
    Interleaved(
        state, [&] { WriteOurs(image, big ? TiffVersionBig : TiffVersionClassic); },
        [&] { WriteLibtiff(image, big); });
    state.SetBytesProcessed(state.iterations() * image.DataSize());
    image.FreeData();
}

void BM_Write2048(benchmark::State& s) { Write(s, 2048, 1, false); }
void BM_WriteStack100(benchmark::State& s) { Write(s, 512, 100, false); }
void BM_WriteStack100Big(benchmark::State& s) { Write(s, 512, 100, true); }
BENCHMARK(BM_Write2048)->Apply(Repeated);
BENCHMARK(BM_WriteStack100)->Apply(Repeated);
BENCHMARK(BM_WriteStack100Big)->Apply(Repeated);

// A 2048 × 2048 16-bit LZW file written by libtiff (strips of 8 rows).
std::string LzwFile(int predictor) {
    const std::string name = Folder() + "/lzw" + std::to_string(predictor) + ".tif";
    if (::access(name.c_str(), F_OK) == 0) return name;
    TArray image = Picture(2048, 1);
    TIFF* t = TIFFOpen(name.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2048);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2048);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    for (int y = 0; y < 2048; ++y) TIFFWriteScanline(t, image.Address(0, y), std::uint32_t(y), 0);
    TIFFClose(t);
    image.FreeData();
    return name;
}

void Decode(benchmark::State& state, int predictor) {
    TIFF* t = TIFFOpen(LzwFile(predictor).c_str(), "r");
    const tstrip_t strips = TIFFNumberOfStrips(t);
    const tmsize_t stripSize = TIFFStripSize(t);
    std::vector<std::uint8_t> raw(1 << 20);
    TArray out = TArray::Create(dtUInt16, 1, 2048, 2048);
    TArray outLibtiff = TArray::Create(dtUInt16, 1, 2048, 2048);
    Interleaved(
        state,
        [&] {
            for (tstrip_t s = 0; s < strips; ++s) {
                const tmsize_t n = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
                std::uint8_t* dst = out.DataAs<std::uint8_t>() + stripSize * s;
                LzwDecode(raw.data(), std::int64_t(n) * 8, dst, stripSize);
                if (predictor == 2) UndoPredictor(TArray::CreatePseudo(dtUInt16, 1, 2048, 8, 1, 1, dst), 2);
            }
            benchmark::DoNotOptimize(out.Data());
        },
        [&] {
            for (tstrip_t s = 0; s < strips; ++s)
                TIFFReadEncodedStrip(t, s, outLibtiff.DataAs<std::uint8_t>() + stripSize * s, stripSize);
            benchmark::DoNotOptimize(outLibtiff.Data());
        });
    state.SetBytesProcessed(state.iterations() * out.DataSize());
    out.FreeData();
    outLibtiff.FreeData();
    TIFFClose(t);
}

// Both decoders give the same pixels: checked once before the timing.
bool SameDecoding(int predictor) {
    TIFF* t = TIFFOpen(LzwFile(predictor).c_str(), "r");
    const tmsize_t stripSize = TIFFStripSize(t);
    std::vector<std::uint8_t> raw(1 << 20), a(static_cast<std::size_t>(stripSize)), b(static_cast<std::size_t>(stripSize));
    bool same = true;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t) && same; ++s) {
        const tmsize_t n = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
        LzwDecode(raw.data(), std::int64_t(n) * 8, a.data(), stripSize);
        if (predictor == 2) UndoPredictor(TArray::CreatePseudo(dtUInt16, 1, 2048, 8, 1, 1, a.data()), 2);
        TIFFReadEncodedStrip(t, s, b.data(), stripSize);
        same = a == b;
    }
    TIFFClose(t);
    return same;
}

void BM_DecodeLzw(benchmark::State& s) {
    if (!SameDecoding(1)) s.SkipWithError("decoded pixels differ from libtiff's");
    Decode(s, 1);
}
void BM_DecodeLzwPredictor(benchmark::State& s) {
    if (!SameDecoding(2)) s.SkipWithError("decoded pixels differ from libtiff's");
    Decode(s, 2);
}
BENCHMARK(BM_DecodeLzw)->Apply(Repeated);
BENCHMARK(BM_DecodeLzwPredictor)->Apply(Repeated);

// A file of `frames` pages of side × side 16-bit pixels written by libtiff with its
// default strips, compressed as asked.
std::string LibtiffFile(const char* name, std::int32_t side, std::int32_t frames, bool big, int compression) {
    const std::string file = Folder() + "/" + name;
    if (::access(file.c_str(), F_OK) == 0) return file;
    TArray image = Picture(side, frames);
    TIFF* t = TIFFOpen(file.c_str(), big ? "w8" : "w");
    for (std::int32_t k = 0; k < frames; ++k) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        if (compression == COMPRESSION_LZW) TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        if (frames > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, k, frames);
        }
        for (std::int32_t y = 0; y < side; ++y) TIFFWriteScanline(t, image.Address(0, y, k), std::uint32_t(y), 0);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    image.FreeData();
    return file;
}

std::int64_t ReadOurs(const std::string& file) {
    auto stream = OpenReadStream(ffTiff, file);
    TReadTiff reader(stream.get());
    reader.Identify();
    reader.ReadData();
    TArray image = reader.Image();
    const std::int64_t bytes = image.DataSize();
    benchmark::DoNotOptimize(image.Data());
    image.FreeData();
    return bytes;
}

void ReadLibtiff(const std::string& file) {
    TIFF* t = TIFFOpen(file.c_str(), "r");
    const tdir_t pages = TIFFNumberOfDirectories(t);
    const tmsize_t stripSize = TIFFStripSize(t);
    std::uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // plain heap memory, as a program of libtiff's would read into: the
    // reference does not depend on this program's blocks
    const std::size_t frameBytes = std::size_t(w) * h * 2;
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[frameBytes * pages]);
    for (tdir_t k = 0; k < pages; ++k) {
        TIFFSetDirectory(t, k);
        std::uint8_t* frame = image.get() + frameBytes * k;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) TIFFReadEncodedStrip(t, s, frame + stripSize * s, -1);
    }
    TIFFClose(t);
    benchmark::DoNotOptimize(image.get());
}

void Read(benchmark::State& state, const std::string& file) {
    std::int64_t bytes = 0;
    Interleaved(state, [&] { bytes = ReadOurs(file); }, [&] { ReadLibtiff(file); });
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Read2048(benchmark::State& s) { Read(s, LibtiffFile("r2048.tif", 2048, 1, false, 1)); }
void BM_ReadStack100(benchmark::State& s) { Read(s, LibtiffFile("rstack.tif", 512, 100, false, 1)); }
void BM_ReadStack100Big(benchmark::State& s) { Read(s, LibtiffFile("rbig.tif", 512, 100, true, 1)); }
void BM_ReadLzwPredictor(benchmark::State& s) { Read(s, LibtiffFile("rlzw.tif", 2048, 1, false, 5)); }
BENCHMARK(BM_Read2048)->Apply(Repeated);
BENCHMARK(BM_ReadStack100)->Apply(Repeated);
BENCHMARK(BM_ReadStack100Big)->Apply(Repeated);
BENCHMARK(BM_ReadLzwPredictor)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string cmd = "rm -rf '" + Folder() + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
