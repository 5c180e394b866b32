#include "core/Streams.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <exception>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/MemoryMapping.h"
#include "core/MemoryUtils.h"
#include "platform/io/AtomicFile.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"

RESOURCE_STRING(SMemoryStreamError, "Insufficient memory to expand stream");
RESOURCE_STRING(SMappedFileError, "Could not open mapped file");

namespace {

constexpr std::int32_t kStreamRounding = 4096;

// value rounded up to a multiple of `rounding`; false when that overflows
bool RoundUp(std::int64_t value, std::int32_t rounding, std::int64_t& result) {
    if (value < 0) value = 0;
    if (rounding <= 0) {
        result = value;
        return true;
    }
    std::int64_t rem = value % rounding;
    if (rem == 0) {
        result = value;
        return true;
    }
    return !__builtin_add_overflow(value, rounding - rem, &result);
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
    return r;
}

// The next capacity when a block must hold `needed` bytes: at least double the
// old one (with at most 1 GiB of slack), so that growth in small steps is linear.
std::int64_t GrownCapacity(std::int64_t capacity, std::int64_t needed) {
    std::int64_t slack = capacity < (std::int64_t(1) << 30) ? capacity : (std::int64_t(1) << 30);
    std::int64_t grown = SaturatedAdd(capacity, slack);
    return grown > needed ? grown : needed;
}

}  // namespace

// TCustomStream

void TCustomStream::SetMemory(void* mem, std::int64_t size) {
    FMemory = mem;
    FSize = mem ? size : 0;
    FPosition = 0;
}

void TCustomStream::SetSize(std::int64_t newSize) {
    ReallocMemory(newSize, kStreamRounding);
    if (FPosition > FSize) FPosition = FSize;
}

void TCustomStream::TrimMemory(std::int32_t rounding) {
    ReallocMemory(FPosition > 0 ? FPosition : 0, rounding);
    if (FPosition > FSize) FPosition = FSize;
}

void TCustomStream::AlignSize(std::int32_t nearest) {
    std::int64_t aligned;
    if (!RoundUp(FSize, nearest, aligned)) throw EStreamError(LoadResString(SMemoryStreamError));
    SetSize(aligned);
}

std::int32_t TCustomStream::WriteText(std::string_view bytes) {
    std::int64_t n = static_cast<std::int64_t>(bytes.size());
    if (n > MaxChunk) n = MaxChunk;
    return static_cast<std::int32_t>(WriteEx(bytes.data(), n));
}

std::int32_t TCustomStream::WriteText(std::u16string_view text) {
    std::int64_t units = static_cast<std::int64_t>(text.size());
    if (units > MaxChunk / 2) units = MaxChunk / 2;
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::int32_t>(WriteEx(text.data(), units * 2));
    } else {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(units) * 2);
        for (std::int64_t i = 0; i < units; ++i) {
            bytes += static_cast<char>(text[i] & 0xFF);
            bytes += static_cast<char>(text[i] >> 8);
        }
        return static_cast<std::int32_t>(WriteEx(bytes.data(), units * 2));
    }
}

std::int32_t TCustomStream::WriteWideText(std::string_view utf8) { return WriteText(Utf8ToUtf16(utf8)); }

void TCustomStream::LoadBytes(TStream& stream, std::int64_t count) {
    // the size becomes the source's size exactly; rounding it up to 4096 would
    // make a later save append zero bytes
    ReallocMemory(count, 0);
    if (FPosition > FSize) FPosition = FSize;
    if (count > FSize) throw EWriteError();
    if (count > 0) stream.ReadBuffer(FMemory, count);
}

void TCustomStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    LoadBytes(stream, stream.Size());
}

void TCustomStream::LoadFromStreamEx(TCustomStream& stream) {
    stream.SetPosition(0);
    std::int64_t count = stream.FSize;
    ReallocMemory(count, 0);
    if (FPosition > FSize) FPosition = FSize;
    if (count > FSize) throw EWriteError();
    if (count > 0 && stream.ReadEx(FMemory, count) != count) throw EReadError();
}

void TCustomStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TCustomStream::SaveToStream(TStream& stream) {
    if (FSize != 0) stream.WriteBuffer(FMemory, FSize);
}

void TCustomStream::SaveToStreamEx(TCustomStream& stream) {
    if (FSize != 0 && stream.WriteEx(FMemory, FSize) != FSize) throw EWriteError();
}

void TCustomStream::SaveToFile(const std::string& fileName) {
    TAtomicFile file(fileName);
    SaveToStream(file.Stream());
    file.Commit();
}

std::int64_t TCustomStream::ReadEx(void* buffer, std::int64_t count) {
    if (FPosition < 0 || count < 0 || FPosition >= FSize) return 0;
    std::int64_t n = FSize - FPosition;
    if (n > count) n = count;
    if (n <= 0) return 0;
    std::memcpy(buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TCustomStream::WriteEx(const void* buffer, std::int64_t count) {
    if (FPosition < 0 || count <= 0) return 0;
    std::int64_t end;
    if (__builtin_add_overflow(FPosition, count, &end)) return 0;
    if (end > FSize) SetSize(end);
    // a stream that cannot grow (a mapped file) takes what fits
    std::int64_t n = FSize - FPosition;
    if (n > count) n = count;
    if (n <= 0) return 0;
    std::memcpy(static_cast<char*>(FMemory) + FPosition, buffer, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int32_t TCustomStream::Read(void* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(ReadEx(buffer, count));
}

std::int32_t TCustomStream::Write(const void* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(WriteEx(buffer, count));
}

std::int64_t TCustomStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition = SaturatedAdd(FPosition, offset); break;
    case soEnd: FPosition = SaturatedAdd(FSize, offset); break;
    }
    return FPosition;
}

// TGlobalStream

void TGlobalStream::ReallocMemory(std::int64_t newSize, std::int32_t rounding) {
    std::int64_t rounded;
    if (!RoundUp(newSize, rounding, rounded)) throw EStreamError(LoadResString(SMemoryStreamError));
    if (rounded == 0) {
        FreeMemory();
        return;
    }
    if (rounded > GetMemoryLimit()) throw EStreamError(LoadResString(SMemoryStreamError));
    try {
        if (!FHandle) {
            auto block = std::make_unique<TGlobalMemory>(static_cast<std::size_t>(rounded));
            // memory adopted with SetMemory belongs to someone else: copy it
            if (FMemory && FSize > 0)
                std::memcpy(block->Data(), FMemory, static_cast<std::size_t>(FSize < rounded ? FSize : rounded));
            FHandle = block.release();
        } else {
            // the vector behind the block grows geometrically and zero-fills
            FHandle->Resize(static_cast<std::size_t>(rounded));
        }
    } catch (const std::bad_alloc&) {
        throw EStreamError(LoadResString(SMemoryStreamError));
    } catch (const std::length_error&) {
        throw EStreamError(LoadResString(SMemoryStreamError));
    }
    FMemory = FHandle->Data();
    FSize = rounded;
}

void TGlobalStream::SetMemory(void* mem, std::int64_t size) {
    // reads memory that stays its owner's; a write that grows it makes a copy
    FHandle = nullptr;
    TCustomStream::SetMemory(mem, size);
}

void TGlobalStream::FreeMemory() {
    delete FHandle;
    FHandle = nullptr;
    TCustomStream::SetMemory(nullptr, 0);
}

TGlobalHandle TGlobalStream::ReleaseHandle() {
    TGlobalHandle block(FHandle);
    if (block) block->Resize(static_cast<std::size_t>(FSize));
    FHandle = nullptr;
    TCustomStream::SetMemory(nullptr, 0);
    return block;
}

// TBufferStream

void TBufferStream::ReallocMemory(std::int64_t newSize, std::int32_t rounding) {
    std::int64_t rounded;
    if (!RoundUp(newSize, rounding, rounded)) throw EOutOfMemory();
    if (rounded == 0) {
        FreeMemory();
        return;
    }
    // Bytes between the visible size and the block's capacity are always zero:
    // growth zero-fills, and shrinking gives the memory back.
    std::int64_t capacity = BlockSize(FMemory);
    if (rounded > capacity) {
        std::int64_t target = GrownCapacity(capacity, rounded);
        try {
            ReallocBlock(FMemory, target);
        } catch (const EOutOfMemory&) {
            if (target == rounded) throw;
            ReallocBlock(FMemory, rounded);  // no room for slack: exactly what is asked
        }
    } else if (rounded < FSize) {
        ReallocBlock(FMemory, rounded);  // a smaller stream gives its memory back
    }
    if (!FMemory) throw EStreamError(LoadResString(SMemoryStreamError));
    FSize = rounded;
}

void TBufferStream::FreeMemory() {
    FreeBlock(FMemory);
    TCustomStream::SetMemory(nullptr, 0);
}

// TMappedStream

TMappedStream::TMappedStream(const std::string& fileName, std::uint16_t mode, std::int64_t capacity, bool populate)
    : FUncaught(std::uncaught_exceptions()), FMode(mode), FMaxSize(capacity) {
    void* base;
    if (IsWriteMode()) {
        // a new file under a temporary name: the old one stays until the end
        FTarget = std::make_unique<TAtomicFile>(fileName);
        FFile = FTarget->Handle();
        base = MapFileForWriting(FFile, capacity, FMapped);
        FSize = 0;
        if (!base) FTarget.reset();  // removes the temporary file
    } else {
        base = OpenMappedFile(fileName, FFile, FMapped, ReadOnly(), populate);
        FSize = FMapped;
    }
    if (!base) throw EStreamError(LoadResString(SMappedFileError));
    FMemory = base;
}

TMappedStream::~TMappedStream() {
    if (!FTarget) {
        CloseMappedFile(FFile, FMemory, FMapped, -1);
        FMemory = nullptr;
        return;
    }
    if (std::uncaught_exceptions() > FUncaught) {
        CloseView();
        FTarget.reset();  // the writer failed: the old file stays
        return;
    }
    try {
        Commit();
    } catch (const Exception&) {
        // a destructor cannot raise; the old file is kept
    }
}

void TMappedStream::CloseView() {
    if (FMemory) ::munmap(FMemory, static_cast<std::size_t>(FMapped));
    FMemory = nullptr;
    FSize = FPosition = 0;
    FMapped = 0;
    FFile = -1;  // the atomic file owns the descriptor
}

void TMappedStream::Commit() {
    if (!FTarget) return;
    // the file keeps exactly the bytes up to the furthest position written
    int fd = FFile;
    CloseView();
    std::unique_ptr<TAtomicFile> target = std::move(FTarget);
    if (::ftruncate(fd, static_cast<off_t>(FCommit)) != 0) {
        int err = errno;
        throw EInOutError(SysErrorMessage(err), err);  // `target` removes the temporary file
    }
    target->Commit();
}

std::unique_ptr<TMappedStream> TMappedStream::CreateRead(const std::string& fileName, bool populate) {
    return std::make_unique<TMappedStream>(fileName, fmOpenRead, 0, populate);
}

std::unique_ptr<TMappedStream> TMappedStream::CreateWrite(const std::string& fileName, std::int64_t capacity) {
    return std::make_unique<TMappedStream>(fileName, fmCreate, capacity);
}

bool TMappedStream::ReadOnly() const { return !IsCreateMode(FMode) && (FMode & 3) == fmOpenRead; }

bool TMappedStream::IsWriteMode() const { return IsCreateMode(FMode) || (FMode & 3) == fmOpenWrite; }

void TMappedStream::ReallocMemory(std::int64_t newSize, std::int32_t rounding) {
    if (!IsWriteMode() || !FMemory) return;  // an existing file keeps its size; a committed one is done
    std::int64_t rounded;
    if (!RoundUp(newSize, rounding, rounded)) rounded = INT64_MAX;
    // Within the capacity the block stays where it is (the size may stop short
    // of the rounding); past it the file and the view grow, and may move.
    if (newSize > FMaxSize) {
        // grow the file and the view rather than write past the mapping; when
        // that fails the size stays at the capacity and writes are cut short
        std::int64_t wanted = GrownCapacity(FMapped, rounded);
        void* grown = GrowMappedFile(FFile, FMemory, FMapped, wanted);
        if (!grown) {
            wanted = rounded;
            grown = GrowMappedFile(FFile, FMemory, FMapped, wanted);
        }
        if (grown) {
            FMemory = grown;
            FMapped = wanted;
            FMaxSize = wanted;
        }
    }
    FSize = rounded < FMaxSize ? rounded : FMaxSize;
}

void TMappedStream::SetMemory(void*, std::int64_t) {}

void TMappedStream::FreeMemory() {}

std::int32_t TMappedStream::Write(const void* buffer, std::int32_t count) {
    if (ReadOnly()) return 0;
    return TCustomStream::Write(buffer, count);
}

std::int64_t TMappedStream::ReadEx(void* buffer, std::int64_t count) {
    if (!ReadOnly() || FFile < 0 || count < DirectReadBytes || FPosition < 0 || FPosition >= FSize)
        return TCustomStream::ReadEx(buffer, count);
    const std::int64_t n = std::min(count, FSize - FPosition);
    auto* p = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(FFile, p + done, static_cast<std::size_t>(n - done), static_cast<off_t>(FPosition + done));
        if (got < 0 && errno == EINTR) continue;
        // an error, or the end of a file cut short since it was opened: a
        // short read, which the caller reports (the view would fault there)
        if (got <= 0) break;
        done += got;
    }
    FPosition += done;
    return done;
}

std::int64_t TMappedStream::WriteEx(const void* buffer, std::int64_t count) {
    if (ReadOnly()) return 0;
    std::int64_t n = TCustomStream::WriteEx(buffer, count);
    if (n > 0 && FPosition > FCommit) FCommit = FPosition;
    return n;
}

void TMappedStream::LoadFromStream(TStream& stream) {
    if (ReadOnly()) return;
    TCustomStream::LoadFromStream(stream);
    if (FSize > FCommit) FCommit = FSize;
}

void TMappedStream::LoadFromStreamEx(TCustomStream& stream) {
    if (ReadOnly()) return;
    TCustomStream::LoadFromStreamEx(stream);
    if (FSize > FCommit) FCommit = FSize;
}

// TFileExStream

TFileExStream::TFileExStream(const std::string& fileName, std::uint16_t mode)
    : FStream(std::make_unique<TFileStream>(fileName, mode)) {}

TFileExStream::TFileExStream(std::unique_ptr<TStream> stream) : FStream(std::move(stream)) {}

// A short transfer (the end of the file, or an error) reports what was moved,
// never counting a short write as done.
std::int64_t TFileExStream::ReadEx(void* buffer, std::int64_t count) {
    auto* p = static_cast<char*>(buffer);
    return TransferInPieces(count, [&](std::int64_t at, std::int32_t piece) { return FStream->Read(p + at, piece); });
}

std::int64_t TFileExStream::WriteEx(const void* buffer, std::int64_t count) {
    const auto* p = static_cast<const char*>(buffer);
    return TransferInPieces(count, [&](std::int64_t at, std::int32_t piece) { return FStream->Write(p + at, piece); });
}

bool IsFileBackedStream(const TStream* stream) {
    return dynamic_cast<const TFileStream*>(stream) != nullptr || dynamic_cast<const TMappedStream*>(stream) != nullptr;
}
