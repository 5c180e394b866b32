#include "core/MemoryMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io/Stream.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SMapOpenError, "Cannot open file \"%s\". %s");

namespace {

int OpenOrRaise(const std::string& fileName, int flags, const TResourceString& text) {
    int fd;
    do {
        fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        throw EInOutError(Format(LoadResString(text), {fileName, SysErrorMessage(err)}), err);
    }
    return fd;
}

// Gives the file `size` bytes of real disk space where the file system can
// (a write into a mapped hole on a full disk would be a fault, not an error).
bool ReserveFileSize(int fd, std::int64_t size) {
    int r = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (r == 0) return true;
    if (r == ENOSPC || r == EFBIG) return false;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;  // no reservation on this file system
}

}  // namespace

std::int64_t GetOpenFileSize(int file) {
    struct stat st;
    if (file < 0 || ::fstat(file, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void* OpenMappedFile(const std::string& fileName, int& file, std::int64_t& mapped, bool readOnly, bool populate) {
    file = OpenOrRaise(fileName, readOnly ? O_RDONLY : O_RDWR, SMapOpenError);
    mapped = GetOpenFileSize(file);
    void* base = MAP_FAILED;
    // a file read through its view is read whole: mapping its pages at once
    // saves a fault per page (files up to 1 GiB, so that a huge file does not
    // stall the opening)
    const int flags = MAP_SHARED | (populate && readOnly && mapped <= (std::int64_t(1) << 30) ? MAP_POPULATE : 0);
    if (mapped > 0)
        base = ::mmap(nullptr, static_cast<std::size_t>(mapped), readOnly ? PROT_READ : PROT_READ | PROT_WRITE, flags,
                      file, 0);
    if (base == MAP_FAILED) {
        ::close(file);
        file = -1;
        mapped = 0;
        return nullptr;
    }
    return base;
}

void* MapFileForWriting(int file, std::int64_t size, std::int64_t& mapped) {
    mapped = 0;
    void* base = MAP_FAILED;
    if (file >= 0 && size > 0 && ReserveFileSize(file, size))
        base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (base == MAP_FAILED) return nullptr;
    mapped = size;
    return base;
}

void* GrowMappedFile(int file, void* base, std::int64_t mapped, std::int64_t newSize) {
    if (file < 0 || !base || newSize <= mapped) return nullptr;
    if (!ReserveFileSize(file, newSize)) {
        (void)::ftruncate(file, static_cast<off_t>(mapped));  // give back what a partial reservation took
        return nullptr;
    }
    void* grown = ::mremap(base, static_cast<std::size_t>(mapped), static_cast<std::size_t>(newSize), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return nullptr;
    return grown;
}

void CloseMappedFile(int& file, void* base, std::int64_t mapped, std::int64_t newSize) {
    if (!base) return;
    ::munmap(base, static_cast<std::size_t>(mapped));
    if (file >= 0) {
        if (newSize >= 0) (void)::ftruncate(file, static_cast<off_t>(newSize));
        ::close(file);
    }
    file = -1;
}
