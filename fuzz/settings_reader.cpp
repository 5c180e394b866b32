// The settings store's reader on arbitrary bytes: reading must either take the
// text or refuse it with a reason, never crash, hang or leak; a store read from
// any text must write text that reads back as the same tree; and a damaged
// file given to a store at its start is set aside and reported.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/SettingsStore.h"

namespace {

// One file name per process, in a folder of its own.
const std::string& FileName() {
    static const std::string name = [] {
        char folder[] = "/tmp/kelvra-fuzz-settings-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        static const std::string made = folder;
        std::atexit([] { std::filesystem::remove_all(made); });
        return made + "/settings.txt";
    }();
    return name;
}

void EmptyFolder(const std::string& fileName) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(fileName).parent_path(), ec))
        std::filesystem::remove(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        TSettingsStore store("", 1 << 20);
        std::string error;
        int line = 0;
        if (store.FromText(text, error, line)) {
            const std::string written = store.ToText();
            TSettingsStore again("", 1 << 20);
            if (!again.FromText(written, error, line) || again.ToText() != written) std::abort();
        } else if (error.empty() || line < 0) {
            std::abort();
        }
    }
    // the same bytes as the file at a start: read, or set aside with a message
    if (size % 8 == 0) {
        const std::string& file = FileName();
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        {
            TSettingsStore store(file, 1 << 20);
            struct stat st;
            const bool kept = ::stat(file.c_str(), &st) == 0;
            if (kept == !store.LoadMessage().empty()) std::abort();  // damaged files go, good ones stay
        }
        EmptyFolder(file);
    }
    return 0;
}
