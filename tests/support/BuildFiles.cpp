/*
 * Turns a path relative to the running program's folder into an absolute one, once per distinct
 * text, and keeps it in a static map whose entries are never erased.
 */
#include "support/BuildFiles.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

const char* BuildFilePath(const char* Relative) {
    static std::mutex lock;
    static std::map<std::string, std::string> paths;  // nodes keep their place: the texts stay valid
    const std::lock_guard<std::mutex> guard(lock);
    auto found = paths.find(Relative);
    if (found == paths.end()) {
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
        // The normalising works on the text alone, so the file need not exist.
        found = paths.emplace(Relative, (program.parent_path() / Relative).lexically_normal().string()).first;
    }
    return found->second.c_str();
}
