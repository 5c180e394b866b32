#include "platform/io/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SAtomicCreateError, "Cannot create file \"%s\". %s");
RESOURCE_STRING(SAtomicCommitError, "Cannot save file \"%s\". %s");

namespace {

std::string FolderOf(const std::string& fileName) {
    auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

}  // namespace

int CurrentUmask() {
    // /proc gives the mask without changing it (umask() would, for a moment,
    // for every thread)
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

TAtomicFile::TAtomicFile(const std::string& fileName, int mode) : FFileName(fileName) {
    std::string templ = fileName + ".XXXXXX";
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        throw EFCreateError(Format(LoadResString(SAtomicCreateError), {fileName, SysErrorMessage(err)}));
    }
    FTempName = templ;
    FStream = std::make_unique<THandleStream>(fd, true);
    if (mode < 0) {
        struct stat st;
        if (::stat(fileName.c_str(), &st) == 0)
            mode = static_cast<int>(st.st_mode & 07777);
        else
            mode = 0666 & ~CurrentUmask();
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
}

TAtomicFile::~TAtomicFile() {
    if (!FDone) Discard();
}

void TAtomicFile::Commit() {
    if (FDone) return;
    int fd = FStream->Handle();
    if (::fsync(fd) != 0) {
        int err = errno;
        Discard();
        throw EInOutError(Format(LoadResString(SAtomicCommitError), {FFileName, SysErrorMessage(err)}), err);
    }
    FStream.reset();  // closes the file
    if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) {
        int err = errno;
        Discard();
        throw EInOutError(Format(LoadResString(SAtomicCommitError), {FFileName, SysErrorMessage(err)}), err);
    }
    FDone = true;
    // make the rename itself durable
    int dir = ::open(FolderOf(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void TAtomicFile::Discard() {
    if (FDone) return;
    FStream.reset();
    ::unlink(FTempName.c_str());
    FDone = true;
}
