#pragma once
// The reading and writing ends of a file stream. Every file reader and writer
// reaches its stream only through these contracts. Main thread only.

#include <cstdint>
#include <string>

#include "core/ObjectDefs.h"

class TReadFileInterface : public TObject {
public:
    // Reads nBytes bytes into Buffer from the position; a short read raises
    // the file error (code 1), so a reader never works on bytes it did not get.
    virtual void ReadFromStream(void* Buffer, std::int64_t nBytes) = 0;
    // The position in the stream, in bytes.
    virtual std::int64_t Position() = 0;
    virtual void SetPosition(std::int64_t Value) = 0;
};

class TWriteFileInterface : public TObject {
public:
    // Writes nBytes bytes from Buffer; a short write raises the file error (code 2).
    virtual void WriteToStream(const void* Buffer, std::int64_t nBytes) = 0;
    // Writes the bytes of s, without terminator.
    virtual void WriteAnsiTextToStream(const RawByteString& s) = 0;
    // Writes the UTF-16 code units of s (UTF-8 text), two bytes each in
    // little-endian order, without terminator or byte-order mark.
    virtual void WriteUnicodeTextToStream(const std::string& s) = 0;
};
