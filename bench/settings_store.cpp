// The settings store with one large text value (10 and 50 MB, with a few
// bytes that need escapes), beside a plain read and write of the same file in
// the same run:
//  - Read: a store made over the file (open, read, parse) against reading the
//    file's bytes into memory;
//  - Save: one changed small value saved (the text written to a new file,
//    flushed to the disk and renamed into place) against writing the same
//    bytes to a file and flushing it;
//  - SaveAfterOtherWriter: the same save after another writer replaced the
//    file, so that it is read, parsed and merged first, against a plain read
//    and write.
//  - Start: what the program's start does to its store, on a file with one
//    200 MB value: the store made over the file, one real change (the run
//    count) saved, and the live view's built-in layout deleted and made again
//    as it was in a batch (which must write nothing), against a plain read
//    and a plain write (+ fsync) of the file. Goal: 2x.
// Each round of the store is followed or preceded by one of its plain
// reference (see Interleaved.h), which reports the ratio ("x_ref"); equal
// ratios at both sizes show a cost in proportion to the size.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Interleaved.h"
#include "platform/registry/SettingsStore.h"

namespace {

std::string Folder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvra-bench-settings-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        return templ;
    }();
    return folder;
}

// A settings file whose value "big" holds `bytes` bytes of text.
std::string MakeFile(std::int64_t bytes) {
    const std::string file = Folder() + "/settings-" + std::to_string(bytes) + ".txt";
    if (std::filesystem::exists(file)) return file;
    std::string text(static_cast<std::size_t>(bytes), 'a');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
        if (i % 997 == 0) text[i] = '"';  // escaped in the file
        if (i % 1999 == 0) text[i] = '\n';
    }
    TSettingsStore store(file);
    store.CreateKey("Software\\Kelvra");
    store.WriteValue("Software\\Kelvra", "big", TRegValue::Sz(text));
    store.WriteValue("Software\\Kelvra", "small", TRegValue::Dword(0));
    if (!store.Flush()) std::abort();
    return file;
}

std::string PlainRead(const std::string& file) {
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(file)), '\0');
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void PlainWrite(const std::string& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

void BM_SettingsRead(benchmark::State& state) {
    const std::string file = MakeFile(state.range(0));
    const std::int64_t bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    Interleaved(
        state,
        [&] {
            TSettingsStore s(file);
            benchmark::DoNotOptimize(s.ValueExists("Software\\Kelvra", "big"));
        },
        [&] { benchmark::DoNotOptimize(PlainRead(file).size()); });
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SettingsRead)->Arg(10 << 20)->Arg(50 << 20)->Iterations(RoundsOf(5))->Apply(Repeated);

void BM_SettingsSave(benchmark::State& state, bool otherWriter) {
    const std::string file = MakeFile(state.range(0));
    const std::string copy = file + ".plain";
    const std::string original = PlainRead(file);
    TSettingsStore s(file);
    std::uint32_t n = 0;
    Interleaved(
        state,
        [&] {
            if (!s.Flush()) state.SkipWithError("save failed");
        },
        [&] {
            // the plain reference of a save that reads the file first reads it too
            if (otherWriter) benchmark::DoNotOptimize(PlainRead(file).size());
            PlainWrite(copy, original);
        },
        [&] {
            // another program's save: a new file of the same contents
            if (otherWriter) {
                PlainWrite(file + ".other", PlainRead(file));
                std::filesystem::rename(file + ".other", file);
            }
            s.WriteValue("Software\\Kelvra", "small", TRegValue::Dword(++n));
        });
    std::filesystem::remove(copy);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}
BENCHMARK_CAPTURE(BM_SettingsSave, Save, false)->Arg(10 << 20)->Arg(50 << 20)->Iterations(RoundsOf(5))->Apply(Repeated);
BENCHMARK_CAPTURE(BM_SettingsSave, SaveAfterOtherWriter, true)
    ->Arg(10 << 20)->Arg(50 << 20)->Iterations(RoundsOf(5))->Apply(Repeated);

// The store's start on a file with one large value and a layout key.
void BM_SettingsStart(benchmark::State& state) {
    const std::string file = MakeFile(state.range(0));
    {
        TSettingsStore s(file);
        s.CreateKey("Software\\Kelvra\\Layouts\\Default\\Window");
        s.WriteValue("Software\\Kelvra\\Layouts\\Default\\Window", "Top", TRegValue::Dword(10));
        if (!s.Flush()) state.SkipWithError("save failed");
    }
    const std::string copy = file + ".plain";
    std::uint32_t runs = 0;
    std::int64_t saves = 0;
    Interleaved(
        state,
        [&] {
            TSettingsStore s(file);
            s.WriteValue("Software\\Kelvra", "small", TRegValue::Dword(++runs));
            if (!s.Flush()) state.SkipWithError("save failed");
            {
                TSettingsBatch batch(&s);
                s.DeleteKey("Software\\Kelvra\\Layouts\\Default");
                s.CreateKey("Software\\Kelvra\\Layouts\\Default\\Window");
                s.WriteValue("Software\\Kelvra\\Layouts\\Default\\Window", "Top", TRegValue::Dword(10));
            }
            saves += s.SaveCount();
        },
        [&] { PlainWrite(copy, PlainRead(file)); });
    std::filesystem::remove(copy);
    state.counters["saves"] = benchmark::Counter(double(saves) / double(std::max<std::int64_t>(state.iterations(), 1)));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_SettingsStart)->Arg(200 << 20)->Iterations(RoundsOf(3))->Apply(Repeated);

}  // namespace

BENCHMARK_MAIN();
