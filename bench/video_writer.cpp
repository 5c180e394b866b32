// Writing a movie of 200 frames of 1024 × 1024 16-bit pixels with the movie
// writer (each frame rendered with the display mode, converted and encoded,
// a progress report for every frame), each round beside a round of the
// ffmpeg command encoding the same rendered frames (24-bit BGR, read from a
// pipe) with the same codec, preset, quality and size into the same container
// (see Interleaved.h). Two codecs: the default (mpeg4, quality 2) and libx264
// at its default preset.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "core/ArrayDefs.h"
#include "files/VideoFiles.h"

namespace {

constexpr std::int32_t kSize = 1024;
constexpr std::int32_t kFrames = 200;

std::string BenchFile(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kelvra-bench-" + std::to_string(::getpid()) + "-" + name;
}

// A camera-like stack: a smooth scene drifting sideways, with noise.
const TArray& Stack() {
    static TArray stack = [] {
        TArray a = TArray::Create(dtUInt16, 1, kSize, kSize, kFrames);
        std::uint32_t noise = 12345;
        auto* p = a.DataAs<std::uint16_t>();
        for (std::int32_t z = 0; z < kFrames; ++z)
            for (std::int32_t y = 0; y < kSize; ++y)
                for (std::int32_t x = 0; x < kSize; ++x) {
                    noise = noise * 1664525u + 1013904223u;
                    std::int32_t sx = (x + 3 * z) & 1023;
                    std::int32_t v = 8000 + 24000 * ((sx / 64 + y / 64) & 1) + 20 * ((sx * sx + y * y) & 1023);
                    *p++ = static_cast<std::uint16_t>(v + (noise >> 22));
                }
        return a;
    }();
    return stack;
}

// The frames as the writer renders them, top-down BGR.
const std::vector<std::uint8_t>& RenderedFrames() {
    static std::vector<std::uint8_t> frames = [] {
        std::vector<std::uint8_t> out;
        out.reserve(std::size_t(kFrames) * kSize * kSize * 3);
        TWriteVideo w;
        w.SetImage(Stack());
        w.SetFileName(BenchFile("render.mp4"));
        w.SetOnFrame([&](TWriteVideo*, const TArray& picture, std::int32_t, std::int32_t) {
            auto* p = picture.DataAs<std::uint8_t>();
            out.insert(out.end(), p, p + picture.DataSize());
        });
        w.WriteAll();
        std::remove(w.FileName().c_str());
        return out;
    }();
    return frames;
}

// The movie writer, each round beside a round of the ffmpeg command.
void Writer(benchmark::State& state, const char* codec) {
    const std::string file = BenchFile("writer.mp4"), commandFile = BenchFile("command.mp4");
    const std::vector<std::uint8_t>& frames = RenderedFrames();
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 1024x1024 -r 15 -i - -c " +
                                std::string(codec) + " -q:v 2 -s 1024x1024 -pix_fmt yuv420p " + commandFile;
    std::int64_t reports = 0;
    Interleaved(
        state,
        [&] {
            TWriteVideo w;
            w.SetImage(Stack());
            w.SetCodec(codec);
            w.SetFileName(file);
            w.SetOnProgress([&](TWriteVideo*, std::int32_t) { ++reports; });
            w.WriteAll();
        },
        [&] {
            FILE* p = ::popen(command.c_str(), "w");
            if (!p || std::fwrite(frames.data(), 1, frames.size(), p) != frames.size() || ::pclose(p) != 0)
                state.SkipWithError("the ffmpeg command failed");
        });
    std::remove(file.c_str());
    std::remove(commandFile.c_str());
    if (reports != state.iterations() * kFrames) state.SkipWithError("a progress report is missing");
    state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_WriteVideo_mpeg4(benchmark::State& state) { Writer(state, "mpeg4"); }
void BM_WriteVideo_libx264(benchmark::State& state) { Writer(state, "libx264"); }

BENCHMARK(BM_WriteVideo_mpeg4)->Iterations(RoundsOf(2))->Apply(Repeated);
BENCHMARK(BM_WriteVideo_libx264)->Iterations(RoundsOf(1))->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
