#pragma once
// The abstract byte stream and the file streams beneath every reader and writer.
//
// TStream has a size, a position, Read and Write of up to 2^31 - 1 bytes per
// call, Seek, and ReadBuffer/WriteBuffer, which move any count and raise when
// fewer bytes could be moved. TFileStream is a file opened by name in one of the
// file-open modes below; THandleStream wraps a descriptor that someone else owns.

#include <cstdint>
#include <string>

#include "platform/base/Exceptions.h"

// File-open modes. The access part is mode & 3; fmCreate creates or truncates
// the file and opens it for reading and writing.
enum : std::uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};
inline bool IsCreateMode(std::uint16_t mode) { return (mode & 0xFF00) == 0xFF00; }

enum TSeekOrigin : std::int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Stream failures: growth, mapping, short reads and writes, opening files.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError();
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    EWriteError();
    using EStreamError::EStreamError;
};
class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
// A failed operating-system file operation with its error number.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class TStream {
public:
    static constexpr std::int32_t MaxChunk = 2147483647;

    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Up to `count` bytes; returns the number moved (0 at the end or on error).
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    // The new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // The size; the base finds it by seeking to the end and back.
    virtual std::int64_t Size();
    // The base does nothing.
    virtual void SetSize(std::int64_t newSize);
    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

    // Move exactly `count` bytes (in pieces of at most MaxChunk); fewer raise
    // EReadError ("Stream read error") or EWriteError ("Stream write error").
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies `count` bytes from the source's position; a count of 0 copies the
    // whole source from its beginning; a negative count raises EStreamError.
    // Returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over an open file descriptor. Does not close it unless told to.
class THandleStream : public TStream {
public:
    explicit THandleStream(int fd, bool ownsHandle = false) : FHandle(fd), FOwnsHandle(ownsHandle) {}
    ~THandleStream() override;

    int Handle() const { return FHandle; }
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    // Sets the end of the file; raises EStreamError on failure.
    void SetSize(std::int64_t newSize) override;

protected:
    int FHandle;
    bool FOwnsHandle;
};

// A file opened by name. fmCreate creates or truncates it; the other modes open
// an existing file. Failure raises EFCreateError or EFOpenError with the reason.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& fileName, std::uint16_t mode);
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// The text of an operating-system error number.
std::string SysErrorMessage(int errorCode);
