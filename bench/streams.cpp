// Writing through the streams beside the plain system calls for the same bytes,
// a round of each in turn (see Interleaved.h):
//  - 1 GiB through a mapped file stream, and through write(2) into a file;
//  - a memory stream filled in 4 KiB pieces (its size grows in pages, its block
//    geometrically), beside memcpy of the same bytes into a ready buffer; two
//    sizes show that the cost is linear.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "core/MemoryUtils.h"
#include "core/Streams.h"

namespace {

constexpr std::int64_t kGiB = std::int64_t(1) << 30;
constexpr std::int64_t kChunk = std::int64_t(1) << 20;

std::string BenchFile() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kelvra-bench-stream.bin";
}

const std::vector<char>& Chunk() {
    static std::vector<char> chunk = [] {
        std::vector<char> c(kChunk);
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<char>(i * 31 + 7);
        return c;
    }();
    return chunk;
}

// 1 GiB written with write(2) into a file, which is then removed.
void PlainWrite(benchmark::State& state, const std::string& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::int64_t done = 0; done < kGiB; done += kChunk)
        if (::write(fd, Chunk().data(), kChunk) != kChunk) state.SkipWithError("write failed");
    ::close(fd);
    ::unlink(file.c_str());
}

void BM_MappedStreamWrite(benchmark::State& state) {
    const std::int64_t capacity = state.range(0);
    const std::string file = BenchFile();
    Interleaved(
        state,
        [&] {
            {
                auto s = TMappedStream::CreateWrite(file, capacity);
                for (std::int64_t done = 0; done < kGiB; done += kChunk) s->WriteBuffer(Chunk().data(), kChunk);
            }
            ::unlink(file.c_str());
        },
        [&] { PlainWrite(state, file + ".plain"); });
    state.SetBytesProcessed(state.iterations() * kGiB);
}
// capacity given up front, and a capacity of 1 MiB that the stream must grow
BENCHMARK(BM_MappedStreamWrite)->Arg(kGiB)->Arg(kChunk)->Iterations(RoundsOf(2))->Apply(Repeated);

constexpr std::int64_t kPiece = 4096;

void BM_BufferStreamWrite(benchmark::State& state) {
    const std::int64_t total = state.range(0);
    Interleaved(
        state,
        [&] {
            TBufferStream s;
            for (std::int64_t done = 0; done < total; done += kPiece) s.WriteBuffer(Chunk().data(), kPiece);
            benchmark::DoNotOptimize(s.Memory());
            s.FreeMemory();
        },
        [&] {
            void* block = AllocBlock(total);
            for (std::int64_t done = 0; done < total; done += kPiece)
                std::memcpy(static_cast<char*>(block) + done, Chunk().data(), kPiece);
            benchmark::DoNotOptimize(block);
            FreeBlock(block);
        });
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_BufferStreamWrite)->Arg(64 << 20)->Arg(256 << 20)->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
