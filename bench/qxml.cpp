// QXML writing and reading and text export of a 2048 × 2048 dtUInt16 image,
// each round beside a round of the plain work on the same bytes in memory (see
// Interleaved.h): base64 encoding and decoding for QXML, std::to_chars of the
// same numbers into one buffer for text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "Interleaved.h"
#include "core/ArrayDefs.h"
#include "core/Streams.h"
#include "core/TextEncoding.h"
#include "files/TextFiles.h"
#include "files/XmlFiles.h"

namespace {

// The benchmarks share one lazily built image and treat it as read-only. Streams and text buffers
// live outside the timed rounds and are reused, while decoded arrays are created and freed within
// each round.
constexpr std::int32_t kSide = 2048;

// The static is filled on the first call, and later calls return the same array by reference, so
// callers must neither change nor free it.
const TArray& Image() {
    static const TArray image = [] {
        TArray a = TArray::Create(dtUInt16, 1, kSide, kSide);
        // The fixed seed gives the same pixels, and so the same text lengths, on every run.
        std::uint32_t v = 12345;
        auto* p = a.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) {
            v = v * 1664525u + 1013904223u;
            // Shifting a 32-bit value right by 20 leaves its top 12 bits, so pixels range from 0
            // to 4095.
            p[i] = static_cast<std::uint16_t>(v >> 20);  // 12-bit camera data
        }
        return a;
    }();
    return image;
}

// Counts raw pixel bytes, 2048 * 2048 * 2 = 8388608 per iteration, not the longer encoded text, so
// the rates of the benchmarks can be compared.
void Done(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * Image().DataSize()); }

void BM_QxmlWrite(benchmark::State& state) {
    TBufferStream stream;
    Interleaved(
        state,
        [&] {
            // Rewinding makes each round write from the start instead of appending to the previous
            // round's output.
            stream.SetPosition(0);
            TWriteXmlImage writer(&stream);
            writer.SetImage(Image());
            writer.WriteAll();
            benchmark::DoNotOptimize(stream.Memory());
        },
        [&] {
            std::string text = Base64EncodeToText(Image().Data(), Image().DataSize());
            benchmark::DoNotOptimize(text.data());
        });
    stream.FreeMemory();
    Done(state);
}
BENCHMARK(BM_QxmlWrite)->Apply(Repeated);

void BM_QxmlRead(benchmark::State& state) {
    TBufferStream file;
    {
        TWriteXmlImage writer(&file);
        writer.SetImage(Image());
        writer.WriteAll();
    }
    file.TrimMemory(0);
    // Encoded once before the rounds, so the reference times decoding alone.
    const std::string text = Base64EncodeToText(Image().Data(), Image().DataSize());
    Interleaved(
        state,
        [&] {
            TReadXmlImage reader(&file);
            reader.Identify();
            reader.ReadData();
            TArray image = reader.Image();
            benchmark::DoNotOptimize(image.Data());
            // Each round frees the array it got from the reader; otherwise every iteration would
            // leave another image allocated.
            image.FreeData();
        },
        [&] {
            // Allocating here matches the reading side, which also ends up with a new image each
            // round.
            TArray image = TArray::Create(dtUInt16, 1, kSide, kSide);
            Base64DecodeBuffer(text, image.Data(), image.DataSize());
            benchmark::DoNotOptimize(image.Data());
            image.FreeData();
        });
    file.FreeMemory();
    Done(state);
}
BENCHMARK(BM_QxmlRead)->Apply(Repeated);

void BM_TextWrite(benchmark::State& state) {
    TBufferStream stream, plain;
    // Seven chars per pixel cover the longest 16-bit case, five digits plus "\r\n"; these pixels
    // need at most six.
    std::vector<char> buffer(std::size_t(Image().PixelCount()) * 7);
    Interleaved(
        state,
        [&] {
            stream.SetPosition(0);
            TWriteTextImage writer(&stream);
            writer.SetImage(Image());
            writer.WriteAll();
            benchmark::DoNotOptimize(stream.Memory());
        },
        [&] {
            const auto* p = Image().DataAs<std::uint16_t>();
            char* out = buffer.data();
            for (std::int32_t y = 0; y < kSide; ++y) {
                for (std::int32_t x = 0; x < kSide; ++x) {
                    // to_chars writes no terminator and returns the end of the digits, where the
                    // separator goes: 4095 advances out by four.
                    out = std::to_chars(out, out + 8, *p++).ptr;
                    if (x + 1 < kSide) {
                        *out++ = '\t';
                    } else {
                        *out++ = '\r';
                        *out++ = '\n';
                    }
                }
            }
            plain.SetPosition(0);
            // Only the filled part of the buffer is written, since shorter numbers leave its tail
            // unused.
            plain.WriteEx(buffer.data(), out - buffer.data());
            benchmark::DoNotOptimize(plain.Memory());
        });
    stream.FreeMemory();
    plain.FreeMemory();
    Done(state);
}
BENCHMARK(BM_TextWrite)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
