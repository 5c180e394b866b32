#pragma once
// The reading and writing ends of a file stream, over a stream that the caller
// opens and owns; every image reader and writer derives from one of them. A
// short transfer is an error: a read that gets fewer bytes than asked raises
// EFileError code 1 ("Error reading file"), a short write code 2.

#include <cstdint>
#include <string>

#include "core/FileInterfaces.h"
#include "platform/io/Stream.h"

class TReadStream : public TReadFileInterface {
public:
    // Keeps the stream (not owned) and sets its position to 0.
    explicit TReadStream(TStream* AStream);

    // Reads exactly nBytes bytes into Buffer from the position (nothing for 0);
    // fewer bytes, or a negative count, raise EFileError code 1.
    void ReadFromStream(void* Buffer, std::int64_t nBytes) override;
    std::int64_t Position() override { return Stream->Position(); }
    void SetPosition(std::int64_t Value) override { Stream->SetPosition(Value); }

protected:
    TStream* Stream;
};

class TWriteStream : public TWriteFileInterface {
public:
    // Keeps the stream (not owned); the position is left where it is.
    explicit TWriteStream(TStream* AStream) : Stream(AStream) {}

    // Writes nBytes bytes; fewer bytes written, or a negative count, raise
    // EFileError code 2.
    void WriteToStream(const void* Buffer, std::int64_t nBytes) override;
    void WriteAnsiTextToStream(const RawByteString& s) override;
    void WriteUnicodeTextToStream(const std::string& s) override;

protected:
    TStream* Stream;
};
