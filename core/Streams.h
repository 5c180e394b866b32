#pragma once
// Streams over one contiguous block of memory, through which image files are
// built and parsed, clipboard data is rendered and XML text is produced.
//
// TCustomStream keeps the block (Memory), its visible size and a position; the
// descendants differ in where the block comes from:
//   TGlobalStream  - a movable global block that can be handed to the clipboard
//   TBufferStream  - AllocBlock/ReallocBlock/FreeBlock
//   TMappedStream  - a mapped view of a file
//   TFileExStream  - no block; every operation goes to a file stream
//
// The visible size of a memory stream grows in steps of 4096 bytes while it is
// written; TrimMemory(0) makes it exact. Behind the visible size the block
// grows geometrically, so that writing n bytes in small pieces costs O(n).
//
// Destroying a stream does not release its block: whoever finishes writing
// takes Memory (and frees it with the matching allocator, or hands it on) or
// calls FreeMemory first.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/GlobalMemory.h"
#include "platform/io/Stream.h"

class TAtomicFile;

class TCustomStream : public TStream {
public:
    void* Memory() const { return FMemory; }
    std::int64_t Size() override { return FSize; }

    // Resizes the block to NewSize rounded up to a multiple of Rounding (exact
    // when Rounding is 0); 0 releases it.
    virtual void ReallocMemory(std::int64_t newSize, std::int32_t rounding) = 0;
    // Adopts a block: Memory = mem, Size = size, Position = 0.
    virtual void SetMemory(void* mem, std::int64_t size);
    virtual void FreeMemory() = 0;
    // ReallocMemory(Position, Rounding), then keeps the position inside the size.
    virtual void TrimMemory(std::int32_t rounding);
    // SetSize of the size rounded up to a multiple of Nearest.
    virtual void AlignSize(std::int32_t nearest);
    // Writes the bytes of a byte string; returns the bytes written.
    virtual std::int32_t WriteText(std::string_view bytes);
    // Writes UTF-16 code units, little-endian, without terminator or byte-order mark.
    virtual std::int32_t WriteText(std::u16string_view text);
    // The UTF-16 form of UTF-8 text (see WriteText(std::u16string_view)).
    std::int32_t WriteWideText(std::string_view utf8);
    // Replaces the contents with the whole of Stream; Size becomes its size exactly.
    virtual void LoadFromStream(TStream& stream);
    virtual void LoadFromFile(const std::string& fileName);
    // Writes Size bytes of the block.
    virtual void SaveToStream(TStream& stream);
    // Saves to a temporary name beside the file and renames it into place when
    // complete, so that a failed save leaves an existing file untouched.
    virtual void SaveToFile(const std::string& fileName);
    // 64-bit transfers; see the .cpp for the exact rules.
    virtual std::int64_t ReadEx(void* buffer, std::int64_t count);
    virtual std::int64_t WriteEx(const void* buffer, std::int64_t count);
    virtual void LoadFromStreamEx(TCustomStream& stream);
    virtual void SaveToStreamEx(TCustomStream& stream);

    // ReallocMemory(NewSize, 4096); a position beyond the new size moves to the end.
    void SetSize(std::int64_t newSize) override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // The position is not clamped.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

protected:
    TCustomStream() = default;
    // Copies `count` bytes of the source into the block after sizing it exactly.
    void LoadBytes(TStream& stream, std::int64_t count);

    void* FMemory = nullptr;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

// GMEM_* flags of a global block; kept, with no effect on this platform.
enum : std::int32_t { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_MODIFY = 0x0080 };

// A stream over a global block (TGlobalMemory), which the clipboard takes whole.
class TGlobalStream : public TCustomStream {
public:
    TGlobalStream() = default;

    std::int32_t Flags() const { return FFlags; }

    // The global block behind Memory (null when there is none).
    TGlobalMemory* Handle() const { return FHandle; }
    // Hands the block over with exactly Size bytes; the stream is empty afterwards.
    TGlobalHandle ReleaseHandle();

    void ReallocMemory(std::int64_t newSize, std::int32_t rounding) override;
    void SetMemory(void* mem, std::int64_t size) override;
    void FreeMemory() override;

private:
    std::int32_t FFlags = GMEM_MOVEABLE;
    TGlobalMemory* FHandle = nullptr;
};

// A stream over a block of AllocBlock; take Memory and free it with FreeBlock.
class TBufferStream : public TCustomStream {
public:
    TBufferStream() = default;
    void ReallocMemory(std::int64_t newSize, std::int32_t rounding) override;
    void FreeMemory() override;
};

// A stream over a mapped view of a file.
//   fmOpenRead:        the whole existing file, read-only
//   fmOpenReadWrite:   the whole existing file, writable within its size
//   fmOpenWrite, fmCreate: a new file mapped with the given capacity, which
//       stays put while writes keep within it and grows when a write goes
//       past it. The bytes go to a temporary file beside the target (as every
//       save does, see platform/io/AtomicFile.h); Commit, or destroying the
//       stream, cuts it to the furthest position written and renames it over
//       the target. Until then, and when the stream is destroyed while an
//       exception passes, the old file stays as it was.
// Reads of DirectReadBytes and more from a read-only file go from the file
// into the caller's buffer (pread) instead of through the view: copying out
// of the view would first map each of its pages, which costs more than the
// copy. A file read so need not have its view populated when it is opened
// (`populate`, see OpenMappedFile).
class TMappedStream : public TCustomStream {
public:
    static constexpr std::int64_t DirectReadBytes = std::int64_t(64) << 10;

    TMappedStream(const std::string& fileName, std::uint16_t mode, std::int64_t capacity, bool populate = true);
    ~TMappedStream() override;
    static std::unique_ptr<TMappedStream> CreateRead(const std::string& fileName, bool populate = true);
    static std::unique_ptr<TMappedStream> CreateWrite(const std::string& fileName, std::int64_t capacity);

    std::uint16_t Mode() const { return FMode; }
    virtual bool ReadOnly() const;
    // The furthest position written so far.
    std::int64_t Committed() const { return FCommit; }
    std::int64_t MaxSize() const { return FMaxSize; }
    // Write modes: puts the file in place now (raises EInOutError when that
    // fails, leaving the old file). Nothing can be written afterwards.
    void Commit();

    void ReallocMemory(std::int64_t newSize, std::int32_t rounding) override;
    void SetMemory(void* mem, std::int64_t size) override;
    void FreeMemory() override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t ReadEx(void* buffer, std::int64_t count) override;
    std::int64_t WriteEx(const void* buffer, std::int64_t count) override;
    void LoadFromStream(TStream& stream) override;
    void LoadFromStreamEx(TCustomStream& stream) override;

private:
    bool IsWriteMode() const;

    void CloseView();

    std::unique_ptr<TAtomicFile> FTarget;  // write modes: the file being written
    int FUncaught = 0;                     // exceptions in flight when the stream was made
    int FFile = -1;
    std::uint16_t FMode = 0;
    std::int64_t FCommit = 0;
    std::int64_t FMaxSize = 0;
    std::int64_t FMapped = 0;  // bytes of the view
};

// A stream that forwards everything to a file stream; the 64-bit transfers go
// in pieces of at most 2147483647 bytes.
// Moves up to `count` bytes in pieces of at most TStream::MaxChunk through
// `move(offset, piece) -> bytes moved`; stops at the first piece that moves
// less than asked (the end of the data, or an error). Returns the bytes moved.
template <class Move>
std::int64_t TransferInPieces(std::int64_t count, Move move) {
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t rest = count - done;
        const std::int32_t piece = rest > TStream::MaxChunk ? TStream::MaxChunk : static_cast<std::int32_t>(rest);
        const std::int32_t moved = move(done, piece);
        if (moved > 0) done += moved;
        if (moved != piece) break;
    }
    return done;
}

class TFileExStream : public TCustomStream {
public:
    TFileExStream(const std::string& fileName, std::uint16_t mode);
    // Forwards to a stream that someone already opened (taken over).
    explicit TFileExStream(std::unique_ptr<TStream> stream);
    static std::unique_ptr<TFileExStream> CreateEx(const std::string& fileName, std::uint16_t mode) {
        return std::make_unique<TFileExStream>(fileName, mode);
    }

    TStream& Inner() { return *FStream; }

    std::int64_t Size() override { return FStream->Size(); }
    void SetSize(std::int64_t newSize) override { FStream->SetSize(newSize); }
    std::int32_t Read(void* buffer, std::int32_t count) override { return FStream->Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override { return FStream->Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FStream->Seek(offset, origin); }
    void ReallocMemory(std::int64_t, std::int32_t) override {}
    void SetMemory(void*, std::int64_t) override {}
    void FreeMemory() override {}
    void LoadFromStream(TStream&) override {}
    void LoadFromStreamEx(TCustomStream&) override {}
    // Pieces of at most 2147483647 bytes; returns the bytes actually moved and
    // stops at the first short piece.
    std::int64_t ReadEx(void* buffer, std::int64_t count) override;
    std::int64_t WriteEx(const void* buffer, std::int64_t count) override;

private:
    std::unique_ptr<TStream> FStream;
};

// The stream is a file stream (or a descendant) or a mapped stream.
bool IsFileBackedStream(const TStream* stream);
