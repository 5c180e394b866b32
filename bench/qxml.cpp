// QXML writing and reading and text export of a 2048 × 2048 dtUInt16 image,
// each beside the plain work on the same bytes in memory: base64 encoding and
// decoding for QXML, std::to_chars of the same numbers into one buffer for text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/Streams.h"
#include "core/TextEncoding.h"
#include "files/TextFiles.h"
#include "files/XmlFiles.h"

namespace {

constexpr std::int32_t kSide = 2048;

const TArray& Image() {
    static const TArray image = [] {
        TArray a = TArray::Create(dtUInt16, 1, kSide, kSide);
        std::uint32_t v = 12345;
        auto* p = a.DataAs<std::uint16_t>();
        for (std::int64_t i = 0; i < a.PixelCount(); ++i) {
            v = v * 1664525u + 1013904223u;
            p[i] = static_cast<std::uint16_t>(v >> 20);  // 12-bit camera data
        }
        return a;
    }();
    return image;
}

void Done(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * Image().DataSize()); }

void BM_QxmlWrite(benchmark::State& state) {
    TBufferStream stream;
    for (auto _ : state) {
        stream.SetPosition(0);
        TWriteXmlImage writer(&stream);
        writer.SetImage(Image());
        writer.WriteAll();
        benchmark::DoNotOptimize(stream.Memory());
    }
    stream.FreeMemory();
    Done(state);
}
BENCHMARK(BM_QxmlWrite)->Unit(benchmark::kMillisecond);

void BM_Base64EncodeReference(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = Base64EncodeToText(Image().Data(), Image().DataSize());
        benchmark::DoNotOptimize(text.data());
    }
    Done(state);
}
BENCHMARK(BM_Base64EncodeReference)->Unit(benchmark::kMillisecond);

void BM_QxmlRead(benchmark::State& state) {
    TBufferStream file;
    {
        TWriteXmlImage writer(&file);
        writer.SetImage(Image());
        writer.WriteAll();
    }
    file.TrimMemory(0);
    for (auto _ : state) {
        TReadXmlImage reader(&file);
        reader.Identify();
        reader.ReadData();
        TArray image = reader.Image();
        benchmark::DoNotOptimize(image.Data());
        image.FreeData();
    }
    file.FreeMemory();
    Done(state);
}
BENCHMARK(BM_QxmlRead)->Unit(benchmark::kMillisecond);

void BM_Base64DecodeReference(benchmark::State& state) {
    const std::string text = Base64EncodeToText(Image().Data(), Image().DataSize());
    for (auto _ : state) {
        TArray image = TArray::Create(dtUInt16, 1, kSide, kSide);
        Base64DecodeBuffer(text, image.Data(), image.DataSize());
        benchmark::DoNotOptimize(image.Data());
        image.FreeData();
    }
    Done(state);
}
BENCHMARK(BM_Base64DecodeReference)->Unit(benchmark::kMillisecond);

void BM_TextWrite(benchmark::State& state) {
    TBufferStream stream;
    for (auto _ : state) {
        stream.SetPosition(0);
        TWriteTextImage writer(&stream);
        writer.SetImage(Image());
        writer.WriteAll();
        benchmark::DoNotOptimize(stream.Memory());
    }
    stream.FreeMemory();
    Done(state);
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

void BM_ToCharsReference(benchmark::State& state) {
    TBufferStream stream;
    std::vector<char> buffer(std::size_t(Image().PixelCount()) * 7);
    const auto* p = Image().DataAs<std::uint16_t>();
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::int32_t y = 0; y < kSide; ++y) {
            for (std::int32_t x = 0; x < kSide; ++x) {
                out = std::to_chars(out, out + 8, *p++).ptr;
                if (x + 1 < kSide) {
                    *out++ = '\t';
                } else {
                    *out++ = '\r';
                    *out++ = '\n';
                }
            }
        }
        p = Image().DataAs<std::uint16_t>();
        stream.SetPosition(0);
        stream.WriteEx(buffer.data(), out - buffer.data());
        benchmark::DoNotOptimize(stream.Memory());
    }
    stream.FreeMemory();
    Done(state);
}
BENCHMARK(BM_ToCharsReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
