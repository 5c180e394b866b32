// The clipboard service on a 2048 × 2048 dtUInt16 image, each round beside a
// round of its reference (see Interleaved.h):
//   CopyImage (the held copy and the announcement) beside copying the image's
//     bytes into a new block;
//   rendering the TIFF a reader asks for beside the TIFF writer on a memory
//     stream;
//   pasting an image another program placed as TIFF beside the TIFF reader on
//     the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>

#include "Interleaved.h"
#include "core/MemoryUtils.h"
#include "core/Streams.h"
#include "documents/Clipboard.h"
#include "files/FormatUtils.h"
#include "files/TiffFiles.h"
#include "platform/clipboard/MemoryClipboard.h"

namespace {

TArray Picture() {
    TArray a = TArray::Create(dtUInt16, 1, 2048, 2048);
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = std::uint16_t(i * 2654435761u >> 20);
    return a;
}

void BM_CopyImage(benchmark::State& state) {
    TArray image = Picture();
    TMemoryClipboard clip;
    TClipboard service(&clip);
    void* block = nullptr;
    Interleaved(
        state, [&] { service.CopyImage(image, TArray::Null(), nullptr); },
        [&] {
            // the previous copy goes as the service's held copy does
            if (block) FreeBlock(block);
            block = AllocBlock(image.MemorySize());
            std::memcpy(block, image.Data(), std::size_t(image.DataSize()));
            benchmark::DoNotOptimize(block);
        });
    if (block) FreeBlock(block);
    state.SetBytesProcessed(state.iterations() * image.DataSize());
    image.FreeData();
}

void BM_RenderTiff(benchmark::State& state) {
    TArray image = Picture();
    TMemoryClipboard clip;
    TClipboard service(&clip);
    service.CopyImage(image, TArray::Null(), nullptr);
    Interleaved(
        state,
        [&] {
            // a reader asks: the TIFF is written and placed
            clip.Open(nullptr);
            benchmark::DoNotOptimize(clip.GetData(CF_TIFF));
            clip.Close();
        },
        [&] {
            TBufferStream stream;
            TWriteTiff writer(&stream, TiffVersionClassic);
            writer.SetImage(image);
            writer.WriteAll();
            benchmark::DoNotOptimize(stream.Memory());
            stream.FreeMemory();
        },
        [&] {
            // the TIFF announced again (its last rendering dropped), untimed
            clip.Open(service.HWindow());
            clip.SetData(CF_TIFF, nullptr);
            clip.Close();
        });
    state.SetBytesProcessed(state.iterations() * image.DataSize());
    image.FreeData();
}

// The TIFF of the picture as another program places it.
TGlobalHandle TiffBlock() {
    TArray image = Picture();
    TGlobalStream stream;
    TWriteTiff writer(&stream, TiffVersionClassic);
    writer.SetImage(image);
    writer.WriteAll();
    stream.TrimMemory(0);
    image.FreeData();
    return stream.ReleaseHandle();
}

void BM_PasteTiff(benchmark::State& state) {
    TMemoryClipboard clip;
    clip.Open(nullptr);
    clip.Empty();
    clip.SetData(CF_TIFF, TiffBlock());
    clip.Close();
    TClipboard service(&clip);
    TGlobalHandle block = TiffBlock();
    Interleaved(
        state,
        [&] {
            TArray image, colors;
            service.PasteImage(image, colors);
            benchmark::DoNotOptimize(image.Data());
            image.FreeData();
        },
        [&] {
            TGlobalStream stream;
            stream.SetMemory(block->Data(), std::int64_t(block->Size()));
            TReadTiff reader(&stream);
            reader.Identify();
            reader.ReadData();
            TArray image = reader.Image();
            benchmark::DoNotOptimize(image.Data());
            image.FreeData();
        });
    state.SetBytesProcessed(state.iterations() * 2048 * 2048 * 2);
}

}  // namespace

BENCHMARK(BM_CopyImage)->Apply(Repeated);
BENCHMARK(BM_RenderTiff)->Apply(Repeated);
BENCHMARK(BM_PasteTiff)->Apply(Repeated);
BENCHMARK_MAIN();
