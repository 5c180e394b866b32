/*
 * Provides byte streams in layers: TStream builds whole-buffer transfers and copying on the
 * virtual Read, Write and Seek, THandleStream implements those on a file descriptor, and
 * TFileStream opens a named file and hands over the descriptor. Read and Write report trouble only
 * as a short count, while ReadBuffer and WriteBuffer turn a short count into an exception. All
 * transfers start at the stream's current position and advance it, so the order of calls matters.
 */
#include "platform/io/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SReadError, "Stream read error");
RESOURCE_STRING(SWriteError, "Stream write error");
RESOURCE_STRING(SFCreateError, "Cannot create file \"%s\". %s");
RESOURCE_STRING(SFOpenError, "Cannot open file \"%s\". %s");
RESOURCE_STRING(SNegativeCopyCount, "Cannot copy %d bytes from a stream");
RESOURCE_STRING(SSetSizeError, "Cannot change the size of the file: %s");

EReadError::EReadError() : EStreamError(LoadResString(SReadError)) {}
EWriteError::EWriteError() : EStreamError(LoadResString(SWriteError)) {}

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // the GNU strerror_r returns the text, which may or may not be in buf
    const char* text = strerror_r(errorCode, buf, sizeof buf);
    return text ? text : "";
}

// TStream

std::int64_t TStream::Size() {
    // Measuring by seeking moves the position, so it is remembered here and put back afterwards.
    std::int64_t pos = Seek(0, soCurrent);
    std::int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        // Read takes a 32-bit count, so a larger request is split into pieces of at most MaxChunk.
        std::int32_t piece = count > MaxChunk ? MaxChunk : static_cast<std::int32_t>(count);
        std::int32_t done = Read(p, piece);
        // Bytes read before the shortfall stay in the buffer and the position has moved on;
        // nothing is rolled back.
        if (done != piece) throw EReadError();
        p += piece;
        count -= piece;
    }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        std::int32_t piece = count > MaxChunk ? MaxChunk : static_cast<std::int32_t>(count);
        std::int32_t done = Write(p, piece);
        if (done != piece) throw EWriteError();
        p += piece;
        count -= piece;
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count < 0) throw EStreamError(Format(LoadResString(SNegativeCopyCount), {count}));
    // Zero means the whole source from its start, not nothing. An empty source leaves the count at
    // 0 and the loop never runs.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr std::int32_t kBuffer = 1 << 20;
    // The buffer is capped at 1 MiB: copying 3,000,000 bytes takes two pieces of 1,048,576 and one
    // of 902,848.
    std::string buffer(static_cast<std::size_t>(count < kBuffer ? count : kBuffer), '\0');
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t left = count - total;
        std::int32_t piece = left < kBuffer ? static_cast<std::int32_t>(left) : kBuffer;
        // A source that ends early raises EReadError here, with the earlier pieces already written
        // to this stream.
        source.ReadBuffer(buffer.data(), piece);
        WriteBuffer(buffer.data(), piece);
        total += piece;
    }
    return total;
}

// THandleStream

THandleStream::~THandleStream() {
    if (FOwnsHandle && FHandle >= 0) ::close(FHandle);
}

std::int32_t THandleStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    // read() may return fewer bytes than asked for (2 GiB cap, signals): go on
    // until the count is reached, the file ends or an error occurs
    auto* p = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // End of file (0) and an error (-1) both end the loop, and the caller gets the bytes read
        // so far.
        if (n <= 0) break;
        done += n;
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t THandleStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const auto* p = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // errno stays as the failed call left it; TAtomicFile's write stream reads it right after
        // this returns to learn the reason.
        if (n <= 0) break;
        done += n;
    }
    return static_cast<std::int32_t>(done);
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t THandleStream::Size() {
    struct stat st;
    // Asking the descriptor leaves the file position alone, unlike the seeking in the base class.
    if (::fstat(FHandle, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void THandleStream::SetSize(std::int64_t newSize) {
    // A negative size never reaches ftruncate, so errno would say nothing about it and EINVAL is
    // reported instead.
    if (newSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EStreamError(Format(LoadResString(SSetSizeError), {SysErrorMessage(newSize < 0 ? EINVAL : errno)}));
    // ftruncate does not move the position. After shrinking to 40 bytes with the position at 100,
    // the next write would leave a gap of zeros, so the position is pulled back to 40.
    if (Position() > newSize) Seek(newSize, soBeginning);
}

// TFileStream

namespace {

int OpenByMode(const std::string& fileName, std::uint16_t mode) {
    int flags = O_CLOEXEC;
    if (IsCreateMode(mode)) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // Only the low two bits choose the access; other bits of the mode have no effect here.
        switch (mode & 3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    int fd = -1;
    errno = EINVAL;  // a name with a zero byte would open another file
    if (fileName.find('\0') == std::string::npos) {
        do {
            // The permissions apply only when the call creates the file, and the process's umask
            // is taken off them.
            fd = ::open(fileName.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        // Saved first, because building the message may overwrite errno.
        int err = errno;
        if (IsCreateMode(mode))
            throw EFCreateError(Format(LoadResString(SFCreateError), {fileName, SysErrorMessage(err)}));
        throw EFOpenError(Format(LoadResString(SFOpenError), {fileName, SysErrorMessage(err)}));
    }
    return fd;
}

}  // namespace

// The file is opened before the base is constructed, so a failed open throws with no handle to
// close.
TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode)
    : THandleStream(OpenByMode(fileName, mode), true), FFileName(fileName) {}
