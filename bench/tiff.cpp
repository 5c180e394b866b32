// TIFF files beside libtiff in the same run, in the same temporary folder:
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
#include <string>
#include <vector>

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

void WriteOurs(benchmark::State& state, std::int32_t side, std::int32_t frames, std::int32_t version) {
    TArray image = Picture(side, frames);
    const std::string name = Folder() + "/ours.tif";
    for (auto _ : state) {
        TFileStream stream(name, fmCreate);
        TWriteTiff w(&stream, version);
        w.SetImage(image);
        w.WriteAll();
    }
    state.SetBytesProcessed(state.iterations() * image.DataSize());
    image.FreeData();
}

void WriteLibtiff(benchmark::State& state, std::int32_t side, std::int32_t frames, bool big) {
    TArray image = Picture(side, frames);
    const std::string name = Folder() + "/libtiff.tif";
    for (auto _ : state) {
        TIFF* t = TIFFOpen(name.c_str(), big ? "w8" : "w");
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
    state.SetBytesProcessed(state.iterations() * image.DataSize());
    image.FreeData();
}

void BM_Write2048_Ours(benchmark::State& s) { WriteOurs(s, 2048, 1, TiffVersionClassic); }
void BM_Write2048_Libtiff(benchmark::State& s) { WriteLibtiff(s, 2048, 1, false); }
void BM_WriteStack100_Ours(benchmark::State& s) { WriteOurs(s, 512, 100, TiffVersionClassic); }
void BM_WriteStack100_Libtiff(benchmark::State& s) { WriteLibtiff(s, 512, 100, false); }
void BM_WriteStack100Big_Ours(benchmark::State& s) { WriteOurs(s, 512, 100, TiffVersionBig); }
void BM_WriteStack100Big_Libtiff(benchmark::State& s) { WriteLibtiff(s, 512, 100, true); }
BENCHMARK(BM_Write2048_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write2048_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStack100_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStack100_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStack100Big_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStack100Big_Libtiff)->Unit(benchmark::kMillisecond);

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

void DecodeOurs(benchmark::State& state, int predictor) {
    TIFF* t = TIFFOpen(LzwFile(predictor).c_str(), "r");
    const tstrip_t strips = TIFFNumberOfStrips(t);
    const tmsize_t stripSize = TIFFStripSize(t);
    std::vector<std::uint8_t> raw(1 << 20);
    TArray out = TArray::Create(dtUInt16, 1, 2048, 2048);
    for (auto _ : state) {
        for (tstrip_t s = 0; s < strips; ++s) {
            const tmsize_t n = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
            std::uint8_t* dst = out.DataAs<std::uint8_t>() + stripSize * s;
            LzwDecode(raw.data(), std::int64_t(n) * 8, dst, stripSize);
            if (predictor == 2) UndoPredictor(TArray::CreatePseudo(dtUInt16, 1, 2048, 8, 1, 1, dst), 2);
        }
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * out.DataSize());
    out.FreeData();
    TIFFClose(t);
}

void DecodeLibtiff(benchmark::State& state, int predictor) {
    TIFF* t = TIFFOpen(LzwFile(predictor).c_str(), "r");
    const tstrip_t strips = TIFFNumberOfStrips(t);
    const tmsize_t stripSize = TIFFStripSize(t);
    TArray out = TArray::Create(dtUInt16, 1, 2048, 2048);
    for (auto _ : state) {
        for (tstrip_t s = 0; s < strips; ++s)
            TIFFReadEncodedStrip(t, s, out.DataAs<std::uint8_t>() + stripSize * s, stripSize);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * out.DataSize());
    out.FreeData();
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

void BM_DecodeLzw_Ours(benchmark::State& s) {
    if (!SameDecoding(1)) s.SkipWithError("decoded pixels differ from libtiff's");
    DecodeOurs(s, 1);
}
void BM_DecodeLzw_Libtiff(benchmark::State& s) { DecodeLibtiff(s, 1); }
void BM_DecodeLzwPredictor_Ours(benchmark::State& s) {
    if (!SameDecoding(2)) s.SkipWithError("decoded pixels differ from libtiff's");
    DecodeOurs(s, 2);
}
void BM_DecodeLzwPredictor_Libtiff(benchmark::State& s) { DecodeLibtiff(s, 2); }
BENCHMARK(BM_DecodeLzw_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLzw_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLzwPredictor_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLzwPredictor_Libtiff)->Unit(benchmark::kMillisecond);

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

void ReadOurs(benchmark::State& state, const std::string& file) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto stream = OpenReadStream(ffTiff, file);
        TReadTiff reader(stream.get());
        reader.Identify();
        reader.ReadData();
        TArray image = reader.Image();
        bytes = image.DataSize();
        benchmark::DoNotOptimize(image.Data());
        image.FreeData();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void ReadLibtiff(benchmark::State& state, const std::string& file) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TIFF* t = TIFFOpen(file.c_str(), "r");
        const tdir_t pages = TIFFNumberOfDirectories(t);
        const tmsize_t stripSize = TIFFStripSize(t);
        std::uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TArray image = TArray::Create(dtUInt16, 1, std::int32_t(w), std::int32_t(h), pages);
        auto* p = image.DataAs<std::uint8_t>();
        for (tdir_t k = 0; k < pages; ++k) {
            TIFFSetDirectory(t, k);
            std::uint8_t* frame = p + image.FrameSize() * k;
            for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s)
                TIFFReadEncodedStrip(t, s, frame + stripSize * s, -1);
        }
        TIFFClose(t);
        bytes = image.DataSize();
        benchmark::DoNotOptimize(image.Data());
        image.FreeData();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Read2048_Ours(benchmark::State& s) { ReadOurs(s, LibtiffFile("r2048.tif", 2048, 1, false, 1)); }
void BM_Read2048_Libtiff(benchmark::State& s) { ReadLibtiff(s, LibtiffFile("r2048.tif", 2048, 1, false, 1)); }
void BM_ReadStack100_Ours(benchmark::State& s) { ReadOurs(s, LibtiffFile("rstack.tif", 512, 100, false, 1)); }
void BM_ReadStack100_Libtiff(benchmark::State& s) { ReadLibtiff(s, LibtiffFile("rstack.tif", 512, 100, false, 1)); }
void BM_ReadStack100Big_Ours(benchmark::State& s) { ReadOurs(s, LibtiffFile("rbig.tif", 512, 100, true, 1)); }
void BM_ReadStack100Big_Libtiff(benchmark::State& s) { ReadLibtiff(s, LibtiffFile("rbig.tif", 512, 100, true, 1)); }
void BM_ReadLzwPredictor_Ours(benchmark::State& s) { ReadOurs(s, LibtiffFile("rlzw.tif", 2048, 1, false, 5)); }
void BM_ReadLzwPredictor_Libtiff(benchmark::State& s) { ReadLibtiff(s, LibtiffFile("rlzw.tif", 2048, 1, false, 5)); }
BENCHMARK(BM_Read2048_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read2048_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStack100_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStack100_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStack100Big_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStack100Big_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLzwPredictor_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLzwPredictor_Libtiff)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string cmd = "rm -rf '" + Folder() + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
