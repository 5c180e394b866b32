// Undo steps through the page file:
//  - storing and restoring a 512 MiB image step (the restored image read into
//    a new block), each round beside a round of pwrite and pread of the same
//    bytes into a file of the same folder, the read also into a new block
//    (see Interleaved.h);
//  - one document of a 256 MiB image through nine recorded commands (more
//    than 2 GiB of undo data in the page file), undone and redone to the same
//    pixel checksums; counters give the peak resident memory and the page
//    files left in the temporary folder (none); its reference is the image's
//    size, not a time.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "core/ArrayDefs.h"
#include "core/MemoryUtils.h"
#include "core/SystemUtils.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/UndoRedo.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kPiece = 256 * kMiB;

// A folder of this run for the page files and the reference file, made the
// temporary folder (TMPDIR) on first use and removed at the end.
const std::string& BenchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/kelvra-bench-undo-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        ::setenv("TMPDIR", templ.c_str(), 1);
        static std::string removeAtExit = templ;
        std::atexit([] { ::rmdir(removeAtExit.c_str()); });
        return templ;
    }();
    return folder;
}

// A 16-bit image with a pattern in it.
TArray PatternImage(std::int32_t xs, std::int32_t ys, std::uint16_t seed) {
    TArray a = TArray::Create(dtUInt16, 1, xs, ys);
    auto* p = a.DataAs<std::uint16_t>();
    const std::int64_t n = a.PixelCount();
    for (std::int64_t i = 0; i < n; ++i) p[i] = static_cast<std::uint16_t>((i * 2654435761u >> 16) ^ seed);
    return a;
}

// Storing and restoring a step beside the same bytes with pwrite and pread
// into a file of the same folder.
void BM_StepThroughPageFile(benchmark::State& state) {
    BenchFolder();
    TArray image = PatternImage(16384, 16384, 1);
    const std::int64_t n = image.DataSize();
    TUndoManager undo(TFileHeap::CreatePageFile("KLV", 600 * kMiB));
    TTempFile file = CreateTempFile("KLV");
    ::unlink(file.Name.c_str());
    Interleaved(
        state,
        [&] {
            TUndoInfo step;
            step.uSet = TUndoSet{ufImage};
            if (!undo.StoreImageStep(step, image, TArray::Null(), TDisplaySettings::Normal()))
                state.SkipWithError("no room");
            TArray back, table;
            TDisplaySettings display;
            undo.LoadImageStep(undo.List().back(), back, table, display);
            benchmark::DoNotOptimize(back.Data());
            back.FreeData();
            undo.ClearUndo();
        },
        [&] {
            const auto* src = static_cast<const std::uint8_t*>(image.Data());
            for (std::int64_t done = 0; done < n; done += kPiece)
                if (::pwrite(file.Handle, src + done, static_cast<std::size_t>(std::min(kPiece, n - done)), done) <= 0)
                    state.SkipWithError("pwrite failed");
            void* block = AllocBlock(n);  // a new block, as a restored step gets
            auto* dst = static_cast<std::uint8_t*>(block);
            for (std::int64_t done = 0; done < n; done += kPiece)
                if (::pread(file.Handle, dst + done, static_cast<std::size_t>(std::min(kPiece, n - done)), done) <= 0)
                    state.SkipWithError("pread failed");
            benchmark::DoNotOptimize(block);
            FreeBlock(block);
        });
    ::close(file.Handle);
    state.SetBytesProcessed(state.iterations() * 2 * n);
    image.FreeData();
}
BENCHMARK(BM_StepThroughPageFile)->Iterations(RoundsOf(3))->Apply(Repeated);

// The resident memory at its peak since the last reset, in MiB.
double PeakResidentMiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024;
}

// Starts the peak over from the memory resident now.
void ResetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        ::closedir(d);
    }
    return n;
}

std::uint64_t Checksum(const TArray& a) {
    const auto* p = static_cast<const std::uint64_t*>(a.Data());
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::int64_t i = 0; i < a.DataSize() / 8; ++i) h = (h ^ p[i]) * 0x100000001B3ull + (h >> 29);
    return h;
}

// One document with a 256 MiB image through nine commands that record the
// image first and then change it in place: 2.25 GiB of undo data in the page
// file; then nine undos and nine redos, each checked against the checksum the
// image had.
void BM_TwoGiBOfUndoForOneDocument(benchmark::State& state) {
    const std::string& folder = BenchFolder();
    UndoSettings().UndoOnDisk = true;
    UndoSettings().UndoDiskSize = 2400;
    for (auto _ : state) {
        auto server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        auto* document = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
        document->SetImage(PatternImage(16384, 8192, 7));
        TUndoInterface* undo = server->Undo();
        ResetPeakResident();
        std::vector<std::uint64_t> sums{Checksum(document->Image())};
        for (int k = 1; k <= 9; ++k) {
            if (!undo->CacheData(document, TUndoSet{ufImage}, "Step")) state.SkipWithError("not recorded");
            undo->ClearRedo();
            TArray image = document->Image();
            auto* p = image.DataAs<std::uint64_t>();
            for (std::int64_t i = 0; i < image.DataSize() / 8; ++i) p[i] = p[i] * 3 + static_cast<std::uint64_t>(k);
            document->UpdateImage();
            sums.push_back(Checksum(image));
        }
        state.counters["UndoMiB"] = static_cast<double>(dynamic_cast<TUndoManager*>(undo)->Heap().Committed()) / kMiB;
        state.counters["PageFilesInFolder"] = static_cast<double>(FilesIn(folder));
        for (int k = 8; k >= 0; --k) {
            undo->ExecuteUndo();
            if (Checksum(document->Image()) != sums[static_cast<std::size_t>(k)]) state.SkipWithError("undo differs");
        }
        for (int k = 1; k <= 9; ++k) {
            undo->ExecuteRedo();
            if (Checksum(document->Image()) != sums[static_cast<std::size_t>(k)]) state.SkipWithError("redo differs");
        }
        state.counters["PeakResidentMiB"] = PeakResidentMiB();
        state.counters["ImageMiB"] = static_cast<double>(document->Image().DataSize()) / kMiB;
        server.reset();
    }
    state.counters["PageFilesLeft"] = static_cast<double>(FilesIn(folder));
    UndoSettings() = TUndoSettings();
}
BENCHMARK(BM_TwoGiBOfUndoForOneDocument)->Unit(benchmark::kMillisecond)->Iterations(RoundsOf(1))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
