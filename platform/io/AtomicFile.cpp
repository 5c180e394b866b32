#include "platform/io/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SAtomicCreateError, "Cannot create file \"%s\". %s");
RESOURCE_STRING(SAtomicCommitError, "Cannot save file \"%s\". %s");
RESOURCE_STRING(SAtomicWriteError, "Cannot write file \"%s\". %s");
RESOURCE_STRING(SNotAFileFolder, "It is a folder, not a file");
RESOURCE_STRING(SNotAFilePipe, "It is a named pipe, not a file");
RESOURCE_STRING(SNotAFileDevice, "It is a device, not a file");
RESOURCE_STRING(SNotAFileSocket, "It is a socket, not a file");

// The temporary file's stream: keeps the reason of the first write that fell
// short, which the stream interface has no room for.
class TAtomicFile::TWriteStream : public THandleStream {
public:
    using THandleStream::THandleStream;
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        errno = 0;
        const std::int32_t done = THandleStream::Write(buffer, count);
        if (done < count && count > 0 && FError == 0) FError = errno != 0 ? errno : EIO;
        return done;
    }
    int FError = 0;
};

namespace {

constexpr std::string_view kTempPrefix = ".kelvra-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kMaxLinks = 40;  // as the kernel allows when it follows links

std::string FolderOf(const std::string& fileName) {
    auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

// A write beyond the file-size limit (ulimit -f) raises SIGXFSZ, which ends
// the process by default and would lose every unsaved document with it.
// Ignored, such a write fails with EFBIG and the save with its error. A
// handler someone installed is left alone.
void IgnoreFileSizeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

[[noreturn]] void CreateError(const std::string& fileName, int err) {
    throw EFCreateError(Format(LoadResString(SAtomicCreateError), {fileName, SysErrorMessage(err)}));
}

// The file that `fileName` names at the end of its symbolic links (itself when
// it is no link or does not exist).
std::string FollowLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hops >= kMaxLinks) CreateError(fileName, ELOOP);
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) CreateError(fileName, errno);
        if (static_cast<std::size_t>(n) >= target.size()) CreateError(fileName, ENAMETOOLONG);  // changed meanwhile
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
}

// ".kelvra-" + six letters or digits + ".tmp"
bool IsTempName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + 6 + kTempSuffix.size()) return false;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
    for (char c : name.substr(kTempPrefix.size(), 6))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Refuses what opening the file for writing would refuse, and what a rename
// would replace that is no file: a pipe or a device would become a file and
// the one reading or writing it would lose it. A file without any write
// permission was made read-only, also for a privileged user.
void CheckTarget(const std::string& fileName, const std::string& target, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) CreateError(fileName, EISDIR);
    if (const std::string why = NotAFileReason(st); !why.empty())
        throw EFCreateError(Format(LoadResString(SAtomicCreateError), {fileName, why}));
    if ((st.st_mode & 0222) == 0) CreateError(fileName, EACCES);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) CreateError(fileName, errno);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Stale temporary files are looked for once per folder and run.
void RemoveStaleTempFilesOnce(const std::string& folder) {
    // never destroyed: a save may still run while the program's statics go
    static auto* lock = new std::mutex;
    static auto* done = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> guard(*lock);
        if (!done->insert(folder).second) return;
    }
    RemoveStaleTempFiles(folder);
}

}  // namespace

std::string NotAFileReason(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return LoadResString(SNotAFileFolder);
    if (S_ISFIFO(st.st_mode)) return LoadResString(SNotAFilePipe);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return LoadResString(SNotAFileDevice);
    return LoadResString(SNotAFileSocket);
}

void CheckReplaceable(const std::string& fileName) {
    if (fileName.empty()) return;
    const std::string target = FollowLinks(fileName);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) CheckTarget(fileName, target, st);
}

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

int RemoveStaleTempFiles(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        if (!IsTempName(e->d_name)) continue;
        int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // a writer holds its file locked until it is renamed or removed
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, named) && ::unlinkat(dir, e->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

TAtomicFile::TAtomicFile(const std::string& fileName, int mode) : FFileName(fileName) {
    IgnoreFileSizeSignal();
    if (fileName.empty() || fileName.find('\0') != std::string::npos) CreateError(fileName, fileName.empty() ? ENOENT : EINVAL);
    FTargetName = FollowLinks(fileName);
    struct stat st;
    bool exists = ::stat(FTargetName.c_str(), &st) == 0;
    if (exists) CheckTarget(fileName, FTargetName, st);
    const std::string folder = FolderOf(FTargetName);
    RemoveStaleTempFilesOnce(folder);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string templ = folder + "/" + std::string(kTempPrefix) + "XXXXXX" + std::string(kTempSuffix);
        fd = ::mkostemps(templ.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
        if (fd < 0) CreateError(fileName, errno);
        // Locked, the file is ours; a clean-up that took it before the lock
        // has removed the name, and another name is needed.
        struct stat held, named;
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(templ.c_str(), &named) != 0 ||
            !SameFile(held, named)) {
            int err = errno;
            ::close(fd);
            fd = -1;
            if (attempt >= 10) CreateError(fileName, err ? err : EAGAIN);
            continue;
        }
        FTempName = templ;
    }
    FStream = std::make_unique<TWriteStream>(fd, true);
    if (mode < 0) mode = exists ? static_cast<int>(st.st_mode & 07777) : 0666 & ~CurrentUmask();
    ::fchmod(fd, static_cast<mode_t>(mode));
}

TAtomicFile::~TAtomicFile() {
    if (!FDone) Discard();
}

TStream& TAtomicFile::Stream() { return *FStream; }

int TAtomicFile::Handle() const { return FStream ? FStream->Handle() : -1; }

int TAtomicFile::WriteErrorCode() const { return FStream ? FStream->FError : 0; }

void TAtomicFile::Write(const void* buffer, std::int64_t count) {
    try {
        FStream->WriteBuffer(buffer, count);
    } catch (const EWriteError&) {
        const int err = FStream->FError != 0 ? FStream->FError : EIO;
        throw EInOutError(Format(LoadResString(SAtomicWriteError), {FFileName, SysErrorMessage(err)}), err);
    }
}

void TAtomicFile::Commit() {
    if (FDone) return;
    int fd = FStream->Handle();
    if (::fsync(fd) != 0) {
        int err = errno;
        Discard();
        throw EInOutError(Format(LoadResString(SAtomicCommitError), {FFileName, SysErrorMessage(err)}), err);
    }
    // the file stays open, and so locked, until its name is the target's
    if (::rename(FTempName.c_str(), FTargetName.c_str()) != 0) {
        int err = errno;
        Discard();
        throw EInOutError(Format(LoadResString(SAtomicCommitError), {FFileName, SysErrorMessage(err)}), err);
    }
    FDone = true;
    FStream.reset();  // closes the file
    // make the rename itself durable
    int dir = ::open(FolderOf(FTargetName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void TAtomicFile::Discard() {
    if (FDone) return;
    ::unlink(FTempName.c_str());  // while the file is still held
    FStream.reset();
    FDone = true;
}
