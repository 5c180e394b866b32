#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. The current user's settings store may save in
// the background into a folder of this kind (a test's $XDG_CONFIG_HOME): its
// saves end before the folder is removed.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/registry/SettingsStore.h"

class TTempFolder {
public:
    TTempFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "kelvra-test-XXXXXX").string();
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        FPath = templ;
    }
    ~TTempFolder() {
        FlushCurrentUserStore();
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

    // Helpers for small files.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string FPath;
};

// TMPDIR pointed at a fresh folder for the object's life, the old value
// (or its absence) restored after.
class TTempDirScope {
public:
    TTempDirScope() {
        if (const char* old = std::getenv("TMPDIR")) FOld = old, FHadOld = true;
        ::setenv("TMPDIR", FFolder.Path().c_str(), 1);
    }
    ~TTempDirScope() {
        if (FHadOld)
            ::setenv("TMPDIR", FOld.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const TTempFolder& Folder() const { return FFolder; }
    std::size_t FileCount() const {
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(FFolder.Path())) ++n;
        return n;
    }

private:
    TTempFolder FFolder;
    std::string FOld;
    bool FHadOld = false;
};
